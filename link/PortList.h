#pragma once

#include <string>
#include <vector>

// A serial port present on this machine.
struct PortEntry {
  std::string comName;  // "COM3"; empty when no COM name stands for the device
  std::string path;     // what the system opens: a device path, or on Windows the device's target
  // POSIX, listed only on request: the device is there but this user may not open it; `group`
  // owns it.
  bool denied = false;
  std::string group{};
};

// The serial ports present now, those with a COM name first in number order, then the rest by
// path. POSIX: of the devices that COM1 to COM9 resolve to and the usual /dev names, those the
// backend can open and read the line settings of (each is opened and released again, so a port
// another program holds is left out). Windows: the COM devices the system lists.
// withDenied (POSIX): also the devices that are there but that this user may not open, marked
// `denied`: USB and ACM adapters, /dev/serial/by-id links and the like, and the devices COM names
// are set to; not the /dev/ttyS nodes the kernel makes for every UART it has room for.
std::vector<PortEntry> ListSerialPorts(bool withDenied = false);

// Orders entries as ListSerialPorts returns them.
void SortPortEntries(std::vector<PortEntry>& ports);

// One line for a user who may not open the device at `path` although it is there: the group
// that owns it and the command that adds the user to that group. Empty otherwise, and always on
// Windows.
std::string PortPermissionHint(const std::string& path);
