/*
 * Turns command-line arguments or the list of serial ports into the monitors of a set.
 * CheckSetMonitors then refuses doubles and gives high port numbers an explicit device. From there
 * on a monitor's device, where filled, decides what is opened, and its port number counts only
 * where the device is empty. The adapter functions add what is known of the hardware and word a
 * message when a device has gone.
 */
#include "SetMembers.h"

#include <filesystem>
#include <set>

#include "PortList.h"
#include "PortNames.h"
#include "TextFormat.h"

namespace fs = std::filesystem;

namespace {

// The device a monitor's read-out opens, for telling two monitors apart.
std::string DeviceKey(const SetMonitor& m) {
  // A link and the device file it points to resolve to the same key, so one device given by two
  // paths is noticed. Network addresses are no file paths and are compared as text; a path that
  // cannot be resolved is compared as it stands.
  std::string path = DeviceOfMonitor(m);
  if (IsNetworkMonitor(m)) return path;
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(path, ec);
  return ec ? path : canonical.string();
}

}  // namespace

bool IsNetworkMonitor(const SetMonitor& monitor) {
  PortAddress address;
  std::string error;
  // A device text that does not parse counts as not being on the network; the error is dropped
  // here.
  return !monitor.device.empty() && PortAddress::Parse(monitor.device, address, error) && address.IsNetwork();
}

bool ParsePortArgument(const std::string& text, int& port) {
  int32_t n = 0;
  // Both limits are included. On failure `port` keeps its old value.
  if (!ParseWholeNumber(text, n) || n < -1000000 || n > 1000000) return false;
  port = n;
  return true;
}

// Returns the error text, or an empty string on success. After an error `arguments` may be partly
// filled, so the caller must not go on with it.
std::string ParseSetArguments(const std::vector<std::string>& args, SetArguments& arguments) {
  std::string pendingDevice;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument as the value whatever it looks like and steps over it, so it is not
    // read as an option. An option at the very end leaves v null, which the branches report.
    const std::string* v =
        i + 1 < args.size() && (arg == "--port" || arg == "--device" || arg == "--dir" || arg == "--report")
            ? &args[++i]
            : nullptr;
    if (arg == "--port") {
      SetMonitor m;
      if (v == nullptr || !ParsePortArgument(*v, m.port)) return "--port needs a number";
      m.name = ComPortName(m.port);
      arguments.monitors.push_back(std::move(m));
    } else if (arg == "--device") {
      if (v == nullptr || v->empty()) return "--device needs a path";
      PortAddress address;
      std::string error;
      if (!PortAddress::Parse(*v, address, error)) return error;
      if (arguments.monitors.empty()) {
        if (!pendingDevice.empty()) return "--device is given twice";
        // No monitor exists yet to own this device, so it waits until all arguments are read.
        // "--device X --port 3" thus works like "--port 3 --device X".
        pendingDevice = address.Text();
      } else if (!arguments.monitors.back().device.empty()) {
        return "--device is given twice for " + arguments.monitors.back().name;
      } else {
        arguments.monitors.back().device = address.Text();
      }
    } else if (arg == "--dir") {
      if (v == nullptr || v->empty()) return "--dir needs a folder";
      arguments.folder = *v;
    } else if (arg == "--report") {
      if (v == nullptr || v->empty()) return "--report needs a file name";
      arguments.report = *v;
    } else if (arg == "--all") {
      arguments.all = true;
    } else if (arg == "--json") {
      arguments.json = true;
    } else if (arg == "--quiet" || arg == "-q") {
      arguments.quiet = true;
    } else {
      // Every other read-out option (and its value) goes to each read-out as given; the read-out
      // judges it, so new read-out options need nothing here.
      if (arg == "--trace") arguments.trace = true;
      // Noted for the set itself and still passed on with the other options.
      if (arg == "--no-history") arguments.keepLogHistory = false;
      arguments.readoutOptions.push_back(arg);
    }
  }
  // Tested after the loop, so the order of the arguments does not matter.
  if (arguments.all && (!arguments.monitors.empty() || !pendingDevice.empty()))
    return "--all reads out every usable port; it takes no --port or --device";
  if (!pendingDevice.empty()) {
    // With two ports, a device given before both could belong to either.
    if (arguments.monitors.size() != 1) return "with several --port, each --device follows the --port it belongs to";
    if (!arguments.monitors[0].device.empty()) return "--device is given twice";
    arguments.monitors[0].device = pendingDevice;
  }
  return std::string();
}

std::string CheckSetMonitors(std::vector<SetMonitor>& monitors) {
  // Told apart by name, not by port number: with --all every port without a COM name is read out
  // as COM1, each on its own device.
  std::set<std::string> names;
  std::set<std::string> devices;
  // This pass only reads, so a refused list comes back unchanged. It must run before the port
  // numbers are rewritten below.
  for (const SetMonitor& m : monitors) {
    if (!names.insert(m.name).second) return m.name + " is given twice";
    if (!devices.insert(DeviceKey(m)).second)
      return "the device " + (m.device.empty() ? DeviceKey(m) : m.device) + " is given twice";
  }
  for (SetMonitor& m : monitors) {
    if (m.port <= kMaxComPort) continue;
    // The device must be filled in before the port becomes 1, or DeviceOfMonitor would resolve
    // COM1 instead. The name keeps the original port for messages.
    if (m.device.empty()) m.device = DevicePathOfPort(m.name);
    m.port = 1;
  }
  return std::string();
}

std::vector<SetMonitor> MonitorsOfAllPorts() {
  std::vector<SetMonitor> monitors;
  for (const PortEntry& p : ListSerialPorts()) {
    SetMonitor m;
    const int n = ComPortNumber(p.comName);
    // A port without a number from 1 to kMaxComPort is read out as port 1, so its device alone
    // says what to open.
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

std::string DeviceOfMonitor(const SetMonitor& monitor) {
  // Resolves by port number, not by name, so a monitor whose port was replaced by 1 needs its
  // device set.
  return monitor.device.empty() ? ResolvePortPath(ComPortName(monitor.port)) : monitor.device;
}

void DescribeAdapters(std::vector<SetMonitor>& monitors, const SystemRoots& roots) {
  // Details already known, as from MonitorsOfAllPorts, are kept; network monitors are passed over.
  for (SetMonitor& m : monitors)
    if (m.stableName.empty() && !m.usb.Known() && !IsNetworkMonitor(m))
      DescribePort(DeviceOfMonitor(m), m.stableName, m.usb, roots);
}

std::string AdapterWhereabouts(const SetMonitor& monitor, const SystemRoots& roots) {
  // An empty result means there is nothing to tell: either no adapter is known or, below, the
  // device is still there.
  if (monitor.stableName.empty() && !monitor.usb.Known()) return std::string();
  const std::string device = DeviceOfMonitor(monitor);
  if (!PortDeviceNow(device, roots).empty()) return std::string();
  // Only a stable name can be looked up again; with USB details alone `now` stays empty and the
  // first message is used.
  const std::string now = monitor.stableName.empty() ? std::string() : PortDeviceNow(monitor.stableName, roots);
  if (now.empty()) return device + " is not there; its adapter is unplugged";
  return device + " is not there; its stable name finds its adapter at " + now + " now";
}
