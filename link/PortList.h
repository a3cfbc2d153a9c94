#pragma once

#include <string>
#include <vector>

// A serial port present on this machine.
struct PortEntry {
  std::string comName;  // "COM3"; empty when no COM name stands for the device
  std::string path;     // what the system opens: a device path, or on Windows the device's target
};

// The serial ports present now, those with a COM name first in number order, then the rest by
// path. POSIX: of the devices that COM1 to COM9 resolve to and the usual /dev names, those the
// backend can open and read the line settings of (each is opened and released again, so a port
// another program holds is left out). Windows: the COM devices the system lists.
std::vector<PortEntry> ListSerialPorts();

// Orders entries as ListSerialPorts returns them.
void SortPortEntries(std::vector<PortEntry>& ports);
