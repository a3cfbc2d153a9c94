#pragma once

#include <string>
#include <vector>

#include "PortAddress.h"

// Names, paths and addresses of ports: a name is "COM3", a path is what the file system calls a
// device ("/dev/ttyS2", on Windows "COM3" or "\\.\COM12"), an address is a PortAddress.

// The platform's rule for COM names (PortListPosix.cpp, PortListWin32.cpp). The path COMn stands
// for: /dev/ttyS<n-1> (the convention Wine follows too); on Windows the name itself.
std::string ComPortPath(int number);
// The path that opens COMn: on Windows \\.\COMn, as Windows opens a port above COM9 only by its
// device name; elsewhere ComPortPath.
std::string ComDevicePath(int number);
// n when `path` is ComPortPath(n) (on Windows also ComDevicePath(n)); otherwise 0.
int ComNumberOfPath(const std::string& path);

// A COM name that stands for another address than its own, as "--port 3 --device /dev/ttyUSB0"
// makes COM3 stand for /dev/ttyUSB0.
struct NamedPort {
  std::string name;  // "COM3"
  PortAddress address;
};

// The COM name that stands for `path`, the lowest when several do; empty when none does. A name
// in `named` stands for its address instead of its own path.
std::string ComNameOfPath(const std::string& path, const std::vector<NamedPort>& named = {});
