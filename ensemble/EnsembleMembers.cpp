/*
 * Settles which device each monitor of a set is read through, and refuses a set that names one
 * twice. AddressOfMonitor makes that choice, and the duplicate check, the adapter lookup and the
 * missing-device text all build on it through DeviceOfMonitor.
 */
#include "EnsembleMembers.h"

#include <filesystem>
#include <set>

#include "PortList.h"
#include "PortNames.h"

namespace fs = std::filesystem;

namespace {

// The device a monitor's read-out opens, for telling two monitors apart.
std::string DeviceKey(const EnsembleMonitor& m) {
  // Resolving links gives a stable-name link and the device it points to the same key. A network
  // address is no file path and is compared as text; a path that cannot be resolved is compared as
  // it stands.
  std::string path = DeviceOfMonitor(m);
  if (IsNetworkMonitor(m)) return path;
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(path, ec);
  return ec ? path : canonical.string();
}

}  // namespace

bool IsNetworkMonitor(const EnsembleMonitor& monitor) { return monitor.device && monitor.device->IsNetwork(); }

// All monitors are checked before one is changed, so on an error the caller's list is as it was.
std::string CheckEnsembleMonitors(std::vector<EnsembleMonitor>& monitors) {
  // Told apart by name, not by port number: with --all every port without a COM name is read out
  // as COM1, each on its own device.
  std::set<std::string> names;
  std::set<std::string> devices;
  for (const EnsembleMonitor& m : monitors) {
    if (!names.insert(m.name).second) return m.name + " is given twice";
    if (!devices.insert(DeviceKey(m)).second)
      return "the device " + (m.device ? m.device->Text() : DeviceKey(m)) + " is given twice";
  }
  for (EnsembleMonitor& m : monitors) {
    // COM12 gets the device path of port 12 and then port 1. The device must be set first, as it
    // is worked out from the number about to be overwritten. The name stays COM12, and a device
    // already given is kept.
    if (m.port <= kMaxComPort) continue;
    if (!m.device) m.device = PortAddress::OfDevice(ComDevicePath(m.port));
    m.port = 1;
  }
  return std::string();
}

std::vector<EnsembleMonitor> MonitorsOfAllPorts() {
  std::vector<EnsembleMonitor> monitors;
  for (const PortEntry& p : ListSerialPorts()) {
    EnsembleMonitor m;
    const int n = ComPortNumber(p.comName);
    // COM12 or a port without a COM name fails this test and is read out as port 1.
    const bool ownName = n >= 1 && n <= kMaxComPort;
    m.name = p.comName.empty() ? p.path : p.comName;
    m.port = ownName ? n : 1;
    m.device = DeviceOfListedPort(p, ownName);
    m.stableName = p.stableName;
    m.usb = p.usb;
    monitors.push_back(std::move(m));
  }
  return monitors;
}

PortAddress AddressOfMonitor(const EnsembleMonitor& monitor) {
  return monitor.device ? *monitor.device : PortAddress::OfComNumber(monitor.port);
}

std::string DeviceOfMonitor(const EnsembleMonitor& monitor) {
  const PortAddress address = AddressOfMonitor(monitor);
  return address.IsNetwork() ? address.Text() : address.DevicePath();
}

void DescribeAdapters(std::vector<EnsembleMonitor>& monitors, const SystemRoots& roots) {
  for (EnsembleMonitor& m : monitors)
    if (m.stableName.empty() && !m.usb.Known() && !IsNetworkMonitor(m))
      DescribePort(DeviceOfMonitor(m), m.stableName, m.usb, roots);
}

std::string AdapterWhereabouts(const EnsembleMonitor& monitor, const SystemRoots& roots) {
  if (monitor.stableName.empty() && !monitor.usb.Known()) return std::string();
  const std::string device = DeviceOfMonitor(monitor);
  if (!PortDeviceNow(device, roots).empty()) return std::string();
  // Only a stable name can find an adapter that has moved; without one the text says unplugged.
  const std::string now = monitor.stableName.empty() ? std::string() : PortDeviceNow(monitor.stableName, roots);
  if (now.empty()) return device + " is not there; its adapter is unplugged";
  return device + " is not there; its stable name finds its adapter at " + now + " now";
}
