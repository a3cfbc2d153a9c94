// Serial ports on Windows: the default device of each COM name, the list of ports present.
#include <windows.h>
// windows.h first: setupapi.h builds on it.
#include <setupapi.h>

#include <map>
#include <string>
#include <vector>

#include "PortList.h"
#include "PortNames.h"

// A COM name is the device name itself.
std::string ComPortPath(int number) { return ComPortName(number); }

std::string ComDevicePath(int number) { return "\\\\.\\" + ComPortName(number); }

// "COM3" and "\\.\COM3" name the same port.
int ComNumberOfPath(const std::string& path) {
  return ComPortNumber(path.compare(0, 4, "\\\\.\\") == 0 ? path.substr(4) : path);
}

namespace {

// The device setup class "Ports (COM & LPT)", GUID_DEVCLASS_PORTS.
const GUID kPortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// A text property of a device; the first string of a list. Empty when it has none.
std::string Property(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
  char text[512] = {};
  DWORD type = 0;
  if (!SetupDiGetDeviceRegistryPropertyA(devices, &device, property, &type, reinterpret_cast<BYTE*>(text),
                                         sizeof text - 2, nullptr) ||
      (type != REG_SZ && type != REG_MULTI_SZ))
    return std::string();
  return text;
}

// The four hex digits after `key` ("VID_") in a hardware id, "USB\VID_0403&PID_6001&REV_0600".
std::string IdAfter(const std::string& id, const std::string& key) {
  const size_t at = id.find(key);
  return at == std::string::npos || id.size() < at + key.size() + 4 ? std::string() : id.substr(at + key.size(), 4);
}

// Friendly names, and USB identities where a USB adapter stands behind the port, of the devices
// in the Ports class, by COM name.
std::map<std::string, UsbAdapter> PortDevices() {
  std::map<std::string, UsbAdapter> found;
  HDEVINFO devices = SetupDiGetClassDevsA(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return found;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
    // The COM name is the PortName value of the device's hardware key.
    HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    char name[64] = {};
    DWORD size = sizeof name - 1;
    DWORD type = 0;
    const bool named =
        RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS &&
        type == REG_SZ;
    RegCloseKey(key);
    if (!named || ComPortNumber(name) == 0) continue;

    UsbAdapter& usb = found[name];
    usb.friendlyName = Property(devices, device, SPDRP_FRIENDLYNAME);
    // USB\VID_0403&PID_6001&REV_0600, or FTDIBUS\VID_0403+PID_6001+A6008ISPA&0000 for FTDI's
    // own driver.
    const std::string hardwareId = Property(devices, device, SPDRP_HARDWAREID);
    usb.vendorId = IdAfter(hardwareId, "VID_");
    usb.productId = IdAfter(hardwareId, "PID_");
    if (usb.vendorId.empty() || usb.productId.empty()) {
      usb.vendorId.clear();
      usb.productId.clear();
      continue;
    }
    usb.manufacturer = Property(devices, device, SPDRP_MFG);
    // USB\VID_0403&PID_6001\A6008ISP: the instance id ends with the serial number where the
    // device has one; Windows makes up one with '&' in it where not.
    char instance[512] = {};
    if (SetupDiGetDeviceInstanceIdA(devices, &device, instance, sizeof instance, nullptr)) {
      const std::string id = instance;
      const size_t slash = id.rfind('\\');
      if (id.compare(0, 4, "USB\\") == 0 && slash != std::string::npos && id.find('&', slash) == std::string::npos)
        usb.serial = id.substr(slash + 1);
    }
  }
  SetupDiDestroyDeviceInfoList(devices);
  return found;
}

}  // namespace

std::optional<PortAddress> DeviceOfListedPort(const PortEntry& port, bool underOwnName) {
  if (underOwnName) return std::nullopt;
  return PortAddress::OfDevice(port.comName.empty() ? port.path : ComDevicePath(ComPortNumber(port.comName)));
}

std::vector<PortEntry> ListSerialPorts(bool /*withDenied*/, const SystemRoots& /*roots*/,
                                       const std::vector<NamedPort>& /*named*/) {
  // Every DOS device name, as a list of zero-terminated names; the buffer grows until it fits.
  std::vector<char> names(size_t{16} * 1024);
  DWORD length = 0;
  while ((length = QueryDosDeviceA(nullptr, names.data(), static_cast<DWORD>(names.size()))) == 0 &&
         GetLastError() == ERROR_INSUFFICIENT_BUFFER && names.size() < size_t{16} * 1024 * 1024)
    names.resize(names.size() * 2);

  const std::map<std::string, UsbAdapter> described = PortDevices();
  std::vector<PortEntry> ports;
  for (size_t at = 0; at < length && names[at] != '\0';) {
    const std::string name = names.data() + at;
    at += name.size() + 1;
    if (ComPortNumber(name) == 0) continue;
    char target[512] = {};
    if (QueryDosDeviceA(name.c_str(), target, sizeof target) == 0) target[0] = '\0';
    PortEntry entry{name, target};
    const auto it = described.find(name);
    if (it != described.end()) entry.usb = it->second;
    ports.push_back(entry);
  }
  SortPortEntries(ports);
  return ports;
}

// Windows grants every user its serial ports.
std::string PortPermissionHint(const std::string& /*path*/) { return std::string(); }

// The system's device manager names a port; there are no stable names to find one by.
void DescribePort(const std::string& /*path*/, std::string& stableName, UsbAdapter& usb, const SystemRoots& /*roots*/) {
  stableName.clear();
  usb = UsbAdapter();
}
std::string PortMissingHint(const std::string& /*path*/, const SystemRoots& /*roots*/) { return std::string(); }
std::string PortDeviceNow(const std::string& path, const SystemRoots& /*roots*/) { return path; }
