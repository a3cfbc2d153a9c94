#pragma once

#include <optional>
#include <string>
#include <vector>

#include "PortNames.h"

// The USB adapter behind a serial port, as the system describes it. Empty for a port that is
// no USB device, or where the system says nothing of one.
struct UsbAdapter {
  std::string vendorId;  // four hex digits, "0403"
  std::string productId;
  std::string manufacturer;  // the adapter's own strings; empty where it has none
  std::string product;
  std::string serial;
  // Windows: the name the device manager shows, "USB Serial Port (COM4)".
  std::string friendlyName{};

  bool Known() const { return !vendorId.empty() || !friendlyName.empty(); }
  // "0403:6001 FTDI FT232R USB UART, serial A6008isP": what a person reads to find the cable.
  std::string Description() const;
};

// A serial port present on this machine.
struct PortEntry {
  std::string comName;  // "COM3"; empty when no COM name stands for the device
  std::string path;     // what the system opens: a device path, or on Windows the device's target
  // POSIX, listed only on request: the device is there but this user may not open it; `group`
  // owns it.
  bool denied = false;
  std::string group{};
  // Linux: the name that stays with the adapter when the kernel numbers its devices anew,
  // /dev/serial/by-id/... where there is one, else /dev/serial/by-path/... (the slot it is
  // plugged into); empty when there is neither.
  std::string stableName{};
  UsbAdapter usb{};
};

// Where Linux shows devices: the device nodes and sysfs. Tests point them at a tree of their own.
struct SystemRoots {
  std::string dev = "/dev";
  std::string sys = "/sys";
};

// The serial ports present now, those with a COM name first in number order, then the rest by
// path. POSIX: of the devices that COM1 to COM9 resolve to and the usual /dev names, those the
// backend can open and read the line settings of (each is opened and released again, so a port
// another program holds is left out); a device listed under a COM name is not listed again
// under another name of it. Windows: the COM devices the system lists.
// withDenied (POSIX): also the devices that are there but that this user may not open, marked
// `denied`: USB and ACM adapters and the like, and the devices COM names are set to; not the
// /dev/ttyS nodes the kernel makes for every UART it has room for.
// roots (POSIX): where the usual /dev names are looked for; tests give a tree of their own.
// named (POSIX): COM names that stand for other devices than their own (the console's --port N
// --device PATH); their devices are looked at and listed under those names.
std::vector<PortEntry> ListSerialPorts(bool withDenied = false, const SystemRoots& roots = SystemRoots(),
                                       const std::vector<NamedPort>& named = {});

// The device a set names for a listed port: read out under its own COM name (COM1 to COM9) or
// as COM1 on its device. None where the COM name opens it (Windows, under its own name).
std::optional<PortAddress> DeviceOfListedPort(const PortEntry& port, bool underOwnName);

// Orders entries as ListSerialPorts returns them.
void SortPortEntries(std::vector<PortEntry>& ports);

// One line for a user who may not open the device at `path` although it is there: the group
// that owns it and the command that adds the user to that group. Empty otherwise, and always on
// Windows.
std::string PortPermissionHint(const std::string& path);

// Linux: the stable name and USB adapter of the device at `path` (a device node or a link to one,
// such as a /dev/serial/by-id name), read from sysfs and the links udev makes. Nothing elsewhere.
void DescribePort(const std::string& path, std::string& stableName, UsbAdapter& usb,
                  const SystemRoots& roots = SystemRoots());

// The device node `path` (a device, or a link such as a stable name) ends at now,
// "/dev/ttyUSB1"; empty when it ends nowhere. Windows: `path` itself.
std::string PortDeviceNow(const std::string& path, const SystemRoots& roots = SystemRoots());

// One line for a port whose device is not there (unplugged, or numbered anew by the kernel): the
// adapter a stable name stands for, and the USB serial adapters present now with their stable
// names, by which a script finds its adapter whatever its number. Empty where the device is
// there, and on Windows.
std::string PortMissingHint(const std::string& path, const SystemRoots& roots = SystemRoots());
