// Serial ports on Windows: the default device of each COM name, the list of ports present.
#include <windows.h>

#include <string>
#include <vector>

#include "PortList.h"
#include "PortNames.h"

// A COM name is the device name itself.
std::string DefaultPortPath(const std::string& name) { return name; }

// "COM3" and "\\.\COM3" name the same port.
int DefaultComNumber(const std::string& path) {
  return ComPortNumber(path.compare(0, 4, "\\\\.\\") == 0 ? path.substr(4) : path);
}

std::vector<PortEntry> ListSerialPorts(bool /*withDenied*/) {
  // Every DOS device name, as a list of zero-terminated names; the buffer grows until it fits.
  std::vector<char> names(size_t{16} * 1024);
  DWORD length = 0;
  while ((length = QueryDosDeviceA(nullptr, names.data(), static_cast<DWORD>(names.size()))) == 0 &&
         GetLastError() == ERROR_INSUFFICIENT_BUFFER && names.size() < size_t{16} * 1024 * 1024)
    names.resize(names.size() * 2);

  std::vector<PortEntry> ports;
  for (size_t at = 0; at < length && names[at] != '\0';) {
    const std::string name = names.data() + at;
    at += name.size() + 1;
    if (ComPortNumber(name) == 0) continue;
    char target[512] = {};
    if (QueryDosDeviceA(name.c_str(), target, sizeof target) == 0) target[0] = '\0';
    ports.push_back({name, target});
  }
  SortPortEntries(ports);
  return ports;
}

// Windows grants every user its serial ports.
std::string PortPermissionHint(const std::string& /*path*/) { return std::string(); }
