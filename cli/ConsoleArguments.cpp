/*
 * Turns the command line into the settings of a single read-out or of a set, and tells which of
 * the two is asked for. All the parsing goes through one option table, so that both parsers and
 * IsEnsembleRequest agree on which arguments are values. The parsers walk the arguments once, stop
 * at the first error and return its text without printing it. Rules between options are checked
 * when the walk ends, since their order is free. After an error the result may be partly filled.
 */
#include "ConsoleArguments.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

#include "ChildContract.h"
#include "PortNames.h"
#include "TextFormat.h"

namespace {

struct OptionName {
  ConsoleOption option;
  const char* name;
  const char* shortName;  // or null
  bool takesValue;
};

// takesValue decides for every reader whether the next argument is consumed. With a wrong entry, a
// value would be judged as an option, or an option swallowed as a value.
constexpr OptionName kOptionNames[] = {
    {ConsoleOption::Port, kPortOption, nullptr, true},
    {ConsoleOption::Device, kDeviceOption, nullptr, true},
    {ConsoleOption::Dir, kDirOption, nullptr, true},
    {ConsoleOption::Fast, kFastOption, nullptr, false},
    {ConsoleOption::ProbeMs, "--probe-ms", nullptr, true},
    {ConsoleOption::Trace, "--trace", nullptr, false},
    {ConsoleOption::Json, kJsonOption, nullptr, false},
    {ConsoleOption::Quiet, "--quiet", "-q", false},
    {ConsoleOption::NoHistory, "--no-history", nullptr, false},
    {ConsoleOption::ListPorts, "--list-ports", nullptr, false},
    {ConsoleOption::Events, kEventsOption, nullptr, false},
    {ConsoleOption::Report, "--report", nullptr, true},
    {ConsoleOption::All, "--all", nullptr, false},
    {ConsoleOption::SetFile, "--set-file", nullptr, true},
    {ConsoleOption::Approved, "--approved", nullptr, true},
    {ConsoleOption::Help, kHelpOption, "-h", false},
    {ConsoleOption::Version, "--version", nullptr, false},
};

// Only the whole argument matches, so a form such as "--trace=1" finds nothing. The pointer is
// into the constant table and stays valid.
const OptionName* NameOf(const std::string& arg) {
  for (const OptionName& o : kOptionNames)
    if (arg == o.name || (o.shortName != nullptr && arg == o.shortName)) return &o;
  return nullptr;
}

// The value options that the read-out and the set read alike; "" when `value` is good, else the
// usage error (its text names the option as the usage text does).
std::string TakePort(const std::string* value, int& port) {
  // A null value means that the option was the last argument. `port` keeps its earlier number on
  // failure.
  if (value == nullptr || !ParsePortArgument(*value, port)) return "--port needs a number";
  return std::string();
}

std::string TakeFolder(const std::string* value, std::string& folder) {
  if (value == nullptr || value->empty()) return "--dir needs a folder";
  folder = *value;
  return std::string();
}

bool ParseProbeMs(const std::string& text, uint32_t& ms) {
  int32_t n = 0;
  // Both ends belong to the range: 1 and 4000 pass, 0 and 4001 are refused, and `ms` is then left
  // as it was.
  if (!ParseWholeNumber(text, n) || n < 1 || n > 4000) return false;
  ms = static_cast<uint32_t>(n);
  return true;
}

// The rule between --probe-ms and --fast, judged once every option before the end is read.
std::string CheckProbeMs(bool given, const FastMode& fast) {
  if (given && !fast.on) return "--probe-ms goes with --fast";
  return std::string();
}

}  // namespace

ConsoleOption OptionOf(const std::string& arg) {
  const OptionName* o = NameOf(arg);
  return o == nullptr ? ConsoleOption::None : o->option;
}

bool OptionTakesValue(const std::string& option) {
  const OptionName* o = NameOf(option);
  return o != nullptr && o->takesValue;
}

std::string ParseDeviceArgument(const char* text, PortAddress& address) {
  if (text == nullptr || *text == '\0') return "--device needs a path";
  std::string error;
  return PortAddress::Parse(text, address, error) ? std::string() : error;
}

bool ParsePortArgument(const std::string& text, int& port) {
  int32_t n = 0;
  // Negative numbers pass too; this is a bound on size only, and whether such a port exists is not
  // judged here.
  if (!ParseWholeNumber(text, n) || n < -1000000 || n > 1000000) return false;
  port = n;
  return true;
}

// Options apply from left to right, so a repeated one overwrites the earlier: of two good --port
// values the last one counts.
std::string ParseReadoutArguments(const std::vector<std::string>& args, ReadoutArguments& arguments) {
  // The options that stand alone and each switch one thing on.
  const std::pair<ConsoleOption, bool*> switches[] = {
      {ConsoleOption::Fast, &arguments.fast.on},        {ConsoleOption::Trace, &arguments.trace},
      {ConsoleOption::Json, &arguments.json},           {ConsoleOption::Quiet, &arguments.quiet},
      {ConsoleOption::ListPorts, &arguments.listPorts}, {ConsoleOption::Events, &arguments.events},
  };
  // Remembered until the end, because --probe-ms may stand before the --fast it needs.
  bool probeMsGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // Bound before `i` moves on to the value, so the error text below names the option and not its
    // value.
    const std::string& arg = args[i];
    // Whatever follows a value option is taken, even if it looks like an option: "--dir --json"
    // sets the folder to "--json". With nothing after it, `v` stays null and the option's own case
    // reports that.
    const std::string* v = OptionTakesValue(arg) && i + 1 < args.size() ? &args[++i] : nullptr;
    std::string error;
    const ConsoleOption option = OptionOf(arg);
    switch (option) {
      case ConsoleOption::Help:
        // A set read-out checks the options it passes on by putting --help behind them.
        error = CheckProbeMs(probeMsGiven, arguments.fast);
        // Help stays off when the options before it clash, so the caller gets the error instead.
        arguments.help = error.empty();
        return error;
      case ConsoleOption::Version:
        arguments.version = true;
        return std::string();
      case ConsoleOption::Port:
        error = TakePort(v, arguments.port);
        break;
      case ConsoleOption::Device: {
        PortAddress address;
        error = ParseDeviceArgument(v != nullptr ? v->c_str() : nullptr, address);
        if (error.empty()) arguments.device = address;
        break;
      }
      case ConsoleOption::Dir:
        error = TakeFolder(v, arguments.folder);
        break;
      case ConsoleOption::ProbeMs:
        if (v == nullptr || !ParseProbeMs(*v, arguments.fast.probeWindowMs))
          error = "--probe-ms needs a number of milliseconds from 1 to 4000";
        probeMsGiven = true;
        break;
      case ConsoleOption::NoHistory:
        arguments.keepLogHistory = false;
        break;
      case ConsoleOption::Approved:
        if (v == nullptr || v->empty()) return "--approved needs a folder";
        arguments.approved = *v;
        break;
      default: {
        // A switch, or no option of a single read-out (--report, --all and --set-file are a
        // set's).
        const auto* on = std::find_if(std::begin(switches), std::end(switches),
                                      [option](const auto& s) { return s.first == option; });
        if (on != std::end(switches))
          *on->second = true;
        else
          error = "unknown argument '" + arg + "'";
        break;
      }
    }
    if (!error.empty()) return error;
  }
  return CheckProbeMs(probeMsGiven, arguments.fast);
}

// The list of monitors grows with each --port, and a --device goes to the last one in it. So
// "--port 3 --device A --port 4 --device B" gives A to port 3 and B to port 4.
std::string ParseEnsembleArguments(const std::vector<std::string>& args, EnsembleArguments& arguments) {
  // Holds a --device that came before any --port, until the whole line is read and its monitor is
  // known.
  std::optional<PortAddress> pendingDevice;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::string* v = OptionTakesValue(arg) && i + 1 < args.size() ? &args[++i] : nullptr;
    const ConsoleOption option = OptionOf(arg);
    std::string error;
    if (option == ConsoleOption::Port) {
      EnsembleMonitor m;
      error = TakePort(v, m.port);
      if (error.empty()) {
        m.name = ComPortName(m.port);
        arguments.monitors.push_back(std::move(m));
      }
    } else if (option == ConsoleOption::Device) {
      PortAddress address;
      error = ParseDeviceArgument(v != nullptr ? v->c_str() : nullptr, address);
      if (!error.empty()) return error;
      if (arguments.monitors.empty()) {
        if (pendingDevice) return "--device is given twice";
        pendingDevice = address;
      } else if (arguments.monitors.back().device) {
        return "--device is given twice for " + arguments.monitors.back().name;
      } else {
        arguments.monitors.back().device = address;
      }
    } else if (option == ConsoleOption::Dir) {
      error = TakeFolder(v, arguments.folder);
    } else if (option == ConsoleOption::Report) {
      if (v == nullptr || v->empty()) return "--report needs a file name";
      arguments.report = *v;
    } else if (option == ConsoleOption::SetFile) {
      if (v == nullptr || v->empty()) return "--set-file needs a file name";
      if (!arguments.setFile.empty()) return "--set-file is given twice";
      arguments.setFile = *v;
    } else if (option == ConsoleOption::Approved) {
      if (v == nullptr || v->empty()) return "--approved needs a folder";
      arguments.approved = *v;
    } else if (option == ConsoleOption::All) {
      arguments.all = true;
    } else if (option == ConsoleOption::Json) {
      arguments.json = true;
    } else if (option == ConsoleOption::Quiet) {
      arguments.quiet = true;
    } else {
      // Every other read-out option (and its value) goes to each read-out as given; the read-out
      // judges it, so new read-out options need nothing here.
      if (option == ConsoleOption::Trace) arguments.trace = true;
      if (option == ConsoleOption::NoHistory) arguments.keepLogHistory = false;
      arguments.readoutOptions.push_back(arg);
      if (v != nullptr) arguments.readoutOptions.push_back(*v);
    }
    if (!error.empty()) return error;
  }
  // Judged after the loop, so the clash is found in whichever order the options came. The pending
  // device is asked for separately, as it is in no monitor yet.
  if (!arguments.setFile.empty() && (arguments.all || !arguments.monitors.empty() || pendingDevice))
    return "--set-file names the set's monitors; it takes no --port, --device or --all";
  if (arguments.all && (!arguments.monitors.empty() || pendingDevice))
    return "--all reads out every usable port; it takes no --port or --device";
  if (pendingDevice) {
    // A leading --device is clear only with exactly one monitor. With two it could belong to
    // either, and with none it has no port; both cases end here.
    if (arguments.monitors.size() != 1) return "with several --port, each --device follows the --port it belongs to";
    // Reached by "--device A --port 3 --device B", where the second device is already attached to
    // the monitor.
    if (arguments.monitors[0].device) return "--device is given twice";
    arguments.monitors[0].device = pendingDevice;
  }
  return std::string();
}

// The first deciding option wins: "--help --all" is no set, while "--all --help" is one. Without
// such an option the --port count decides, so one is a single read-out and two are a set. Values
// are not checked here; the parsers do that.
bool IsEnsembleRequest(int argc, char** argv) {
  int ports = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const ConsoleOption option = OptionOf(arg);
    if (option == ConsoleOption::Help || option == ConsoleOption::Version || option == ConsoleOption::ListPorts)
      return false;
    if (option == ConsoleOption::All || option == ConsoleOption::SetFile) return true;
    if (option == ConsoleOption::Port) ++ports;
    // Steps over the value, so that in "--dir --all" the folder name is not taken for a request.
    if (OptionTakesValue(arg) && i + 1 < argc) ++i;
  }
  return ports > 1;
}
