#include <windows.h>

#include <cctype>
#include <string>

#include "PortLock.h"
#include "SerialDevice.h"

std::string PortLock::KeyOf(const PortAddress& address) {
  std::string key;
  if (address.IsNetwork()) {
    key = "net-" + address.Host() + "-" + std::to_string(address.TcpPort());
  } else {
    // "COM3" and "\\.\COM3" are one port; Windows names are case-blind.
    key = address.DevicePath();
    if (key.compare(0, 4, "\\\\.\\") == 0) key.erase(0, 4);
    if (key.empty()) return key;
  }
  for (char& c : key) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c == '\\') c = '_';  // a mutex name has no namespace below Global\ or Local\.
  }
  return key;
}

bool PortLock::Take(const PortAddress& address, std::string& heldBy) {
  Release();
  heldBy.clear();
  if (!DevicesAreSystemPorts()) return true;
  const std::string key = KeyOf(address);
  if (key.empty()) return true;
  // Global\ reaches read-outs in every session; a user without the right to create global
  // objects falls back to the session's own namespace.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, ("Global\\veltrask-port-" + key).c_str());
  if (mutex == nullptr) mutex = CreateMutexA(nullptr, FALSE, ("Local\\veltrask-port-" + key).c_str());
  if (mutex == nullptr) return true;
  // A mutex whose holder ended without letting go comes back abandoned: the port is free.
  const DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return false;
  }
  m_handle = reinterpret_cast<intptr_t>(mutex);
  m_held = true;
  return true;
}

void PortLock::Release() {
  if (!m_held) return;
  HANDLE mutex = reinterpret_cast<HANDLE>(m_handle);  // NOLINT(performance-no-int-to-ptr)
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  m_held = false;
}
