#include "ConsoleArguments.h"

#include <cstdint>
#include <optional>

#include "ChildContract.h"
#include "PortAddress.h"
#include "TextFormat.h"

bool OptionTakesValue(const std::string& option) {
  static const char* const kWithValue[] = {kPortOption, kDeviceOption, kDirOption,  "--probe-ms",
                                           "--report",  "--set-file",  "--approved"};
  for (const char* name : kWithValue)
    if (option == name) return true;
  return false;
}

bool ParsePortArgument(const std::string& text, int& port) {
  int32_t n = 0;
  if (!ParseWholeNumber(text, n) || n < -1000000 || n > 1000000) return false;
  port = n;
  return true;
}

std::string ParseDeviceArgument(const char* text, PortAddress& address) {
  if (text == nullptr || *text == '\0') return "--device needs a path";
  std::string error;
  return PortAddress::Parse(text, address, error) ? std::string() : error;
}

std::string ParseEnsembleArguments(const std::vector<std::string>& args, EnsembleArguments& arguments) {
  std::optional<PortAddress> pendingDevice;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::string* v = OptionTakesValue(arg) && i + 1 < args.size() ? &args[++i] : nullptr;
    if (arg == kPortOption) {
      EnsembleMonitor m;
      if (v == nullptr || !ParsePortArgument(*v, m.port)) return "--port needs a number";
      m.name = ComPortName(m.port);
      arguments.monitors.push_back(std::move(m));
    } else if (arg == kDeviceOption) {
      PortAddress address;
      const std::string error = ParseDeviceArgument(v != nullptr ? v->c_str() : nullptr, address);
      if (!error.empty()) return error;
      if (arguments.monitors.empty()) {
        if (pendingDevice) return "--device is given twice";
        pendingDevice = address;
      } else if (arguments.monitors.back().device) {
        return "--device is given twice for " + arguments.monitors.back().name;
      } else {
        arguments.monitors.back().device = address;
      }
    } else if (arg == kDirOption) {
      if (v == nullptr || v->empty()) return "--dir needs a folder";
      arguments.folder = *v;
    } else if (arg == "--report") {
      if (v == nullptr || v->empty()) return "--report needs a file name";
      arguments.report = *v;
    } else if (arg == "--set-file") {
      if (v == nullptr || v->empty()) return "--set-file needs a file name";
      if (!arguments.setFile.empty()) return "--set-file is given twice";
      arguments.setFile = *v;
    } else if (arg == "--approved") {
      if (v == nullptr || v->empty()) return "--approved needs a folder";
      arguments.approved = *v;
    } else if (arg == "--all") {
      arguments.all = true;
    } else if (arg == kJsonOption) {
      arguments.json = true;
    } else if (arg == "--quiet" || arg == "-q") {
      arguments.quiet = true;
    } else {
      // Every other read-out option (and its value) goes to each read-out as given; the read-out
      // judges it, so new read-out options need nothing here.
      if (arg == "--trace") arguments.trace = true;
      if (arg == "--no-history") arguments.keepLogHistory = false;
      arguments.readoutOptions.push_back(arg);
      if (v != nullptr) arguments.readoutOptions.push_back(*v);
    }
  }
  if (!arguments.setFile.empty() && (arguments.all || !arguments.monitors.empty() || pendingDevice))
    return "--set-file names the set's monitors; it takes no --port, --device or --all";
  if (arguments.all && (!arguments.monitors.empty() || pendingDevice))
    return "--all reads out every usable port; it takes no --port or --device";
  if (pendingDevice) {
    if (arguments.monitors.size() != 1) return "with several --port, each --device follows the --port it belongs to";
    if (arguments.monitors[0].device) return "--device is given twice";
    arguments.monitors[0].device = pendingDevice;
  }
  return std::string();
}

bool IsEnsembleRequest(int argc, char** argv) {
  int ports = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == kHelpOption || arg == "-h" || arg == "--version" || arg == "--list-ports") return false;
    if (arg == "--all" || arg == "--set-file") return true;
    if (arg == kPortOption) ++ports;
    if (OptionTakesValue(arg) && i + 1 < argc) ++i;
  }
  return ports > 1;
}
