#pragma once

#include <optional>
#include <string>
#include <vector>

#include "PortAddress.h"
#include "PortList.h"

// One monitor of a set: where its read-out reaches it.
struct EnsembleMonitor {
  std::string name;  // its COM name, or the device path where no COM name stands for it
  int port = 1;      // the port number its read-out uses (and shows in its texts), 1 to 9
  // What the port stands for: none for the device of its own COM name; else a device or a port
  // of a network serial server, as its read-out is given it.
  std::optional<PortAddress> device;
  std::string label{};  // what the technician calls it ("Studio A left", UTF-8); "" for none
  // The USB adapter behind the device, where there is one (Linux), so that the technician can
  // find the cable: its stable name (by-id, else by-path) and what it tells of itself.
  std::string stableName{};
  UsbAdapter usb{};
};

// Checks that no port and no device is given twice, then makes each port above COM9 a read-out
// of COM1 on that port's device (a read-out takes COM1 to COM9 only, and has a process of its
// own). The usage error's text ("COM2 is given twice"), or "" when the monitors make a set.
std::string CheckEnsembleMonitors(std::vector<EnsembleMonitor>& monitors);

// The usable ports as monitors (--all): a port with a COM name from COM1 to COM9 is read out as
// that port; any other as COM1 on its device, named by its COM name or path.
std::vector<EnsembleMonitor> MonitorsOfAllPorts();

// A monitor behind a network serial server (its device a tcp:// or rfc2217:// address).
bool IsNetworkMonitor(const EnsembleMonitor& monitor);

// The address a monitor's read-out opens.
PortAddress AddressOfMonitor(const EnsembleMonitor& monitor);
// The device it opens: the device path, or the text of a network address.
std::string DeviceOfMonitor(const EnsembleMonitor& monitor);

// Fills in the adapter of each monitor that has none yet, from the device its read-out opens.
void DescribeAdapters(std::vector<EnsembleMonitor>& monitors, const SystemRoots& roots = SystemRoots());

// For a monitor on a USB adapter whose device is not there (unplugged, or numbered anew by the
// kernel since the set was listed): "/dev/ttyUSB0 is not there; its stable name finds its
// adapter at /dev/ttyUSB1 now", or "...; its adapter is unplugged" when its stable name finds
// nothing either. Empty for a device that is there, and for a monitor without an adapter.
std::string AdapterWhereabouts(const EnsembleMonitor& monitor, const SystemRoots& roots = SystemRoots());
