#include <windows.h>

#include <cctype>
#include <string>

#include "PortLock.h"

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

PortLock::Result PortLock::TakeKey(const std::string& key, std::string& why) {
  // Global\ reaches read-outs in every session of the machine (a service's, another user's at a
  // remote desktop); every user may make a mutex there. A session's own namespace would let a
  // read-out in another session in, so there is no falling back to it.
  const std::string name = "Global\\veltrask-port-" + key;
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) {
    const DWORD error = GetLastError();
    // Another user's read-out holds it: its mutex grants that user alone.
    if (error == ERROR_ACCESS_DENIED) return Result::InUse;
    why = "the mutex " + name + " cannot be made: " +
          (error == ERROR_INVALID_HANDLE ? std::string("an object that is no mutex has its name")
                                         : "error " + std::to_string(error));
    return Result::Refused;
  }
  // A mutex whose holder ended without letting go comes back abandoned: the port is free.
  const DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    const DWORD error = GetLastError();
    CloseHandle(mutex);
    if (waited == WAIT_TIMEOUT) return Result::InUse;
    why = "the mutex " + name + " cannot be waited for: error " + std::to_string(error);
    return Result::Refused;
  }
  m_handle = reinterpret_cast<intptr_t>(mutex);
  m_held = true;
  return Result::Taken;
}

void PortLock::Release() {
  if (!m_held) return;
  HANDLE mutex = reinterpret_cast<HANDLE>(m_handle);  // NOLINT(performance-no-int-to-ptr)
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  m_held = false;
}
