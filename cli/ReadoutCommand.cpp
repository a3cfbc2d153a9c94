// The read-out verb: reads out the monitor on one serial port, with the same sequence, texts and
// log file as the dialog program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "Clock.h"
#include "Commands.h"
#include "ConsoleReadout.h"
#include "PortNames.h"
#include "TextFormat.h"
#include "TracingSerialDevice.h"

namespace {

constexpr const char* kVersion = VELTRASK_VERSION;

constexpr const char* kUsage =
    "Usage: veltrask-cli [--port N] [--device PATH] [--dir DIR] [--trace] [--json] [--quiet]\n"
    "       veltrask-cli --list-ports [--port N --device PATH]\n"
    "       veltrask-cli --help | --version\n"
    "\n"
    "Reads out the Orv monitor on serial port COM<N>: identity and parameters, printed on\n"
    "stdout and stored in the log file \"<model> <serial>.txt\". When that file is there from an\n"
    "earlier read-out, what has changed since is shown after the parameters.\n"
    "\n"
    "  --port N       the port number, COM1 to COM9 (default 1)\n"
    "  --device PATH  the device that COM<N> stands for (default: /dev/ttyS<N-1>, on Windows\n"
    "                 COM<N>; e.g. /dev/ttyUSB0, or \\\\.\\COM12 for a port above COM9)\n"
    "  --dir DIR      folder for the log file (default: the current folder)\n"
    "  --trace        log every byte written and read on stderr, with times in ms\n"
    "  --json         print identity and parameters as one JSON document\n"
    "  --quiet        no progress texts; only the final status on failure\n"
    "  --list-ports   list the serial ports present, one a line: the COM name where one\n"
    "                 stands for the port, then the device (POSIX: those that can be opened\n"
    "                 now, so not one another program holds)\n"
    "\n"
    "Exit status: 0 done, 2 bad arguments, 3 port unusable, 4 mode switch failed,\n"
    "5 parameter read-out failed, 6 log file not stored.\n";

int ExitCodeOf(ReadoutOutcome outcome) {
  switch (outcome) {
    case ReadoutOutcome::Done:
      return kExitDone;
    case ReadoutOutcome::BadPortNumber:
    case ReadoutOutcome::BootSwitchFailed:
      return kExitPort;
    case ReadoutOutcome::TestSwitchFailed:
    case ReadoutOutcome::ApplicationSwitchFailed:
      return kExitModeSwitch;
    case ReadoutOutcome::ParametersFailed:
      return kExitParameters;
    case ReadoutOutcome::LogNotSaved:
      return kExitLog;
  }
  return 1;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "veltrask-cli: %s\n\n%s", message.c_str(), kUsage);
  return kExitUsage;
}

bool ParsePort(const char* text, int& port) {
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || n < -1000000 || n > 1000000) return false;
  port = static_cast<int>(n);
  return true;
}

}  // namespace

int ReadoutCommand(int argc, char** argv) {
  int port = 1;
  std::string device;
  std::string folder;
  bool trace = false;
  bool json = false;
  bool quiet = false;
  bool listPorts = false;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kExitDone;
    }
    if (arg == "--version") {
      std::printf("veltrask-cli %s\n", kVersion);
      return kExitDone;
    }
    if (arg == "--port") {
      const char* v = value();
      if (v == nullptr || !ParsePort(v, port)) return UsageError("--port needs a number");
    } else if (arg == "--device") {
      const char* v = value();
      if (v == nullptr || *v == '\0') return UsageError("--device needs a path");
      device = v;
    } else if (arg == "--dir") {
      const char* v = value();
      if (v == nullptr || *v == '\0') return UsageError("--dir needs a folder");
      folder = v;
    } else if (arg == "--trace") {
      trace = true;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--quiet" || arg == "-q") {
      quiet = true;
    } else if (arg == "--list-ports") {
      listPorts = true;
    } else {
      return UsageError("unknown argument '" + arg + "'");
    }
  }

  if (!device.empty()) SetPortPath(StringPrintf("COM%i", port), device);
  if (listPorts) return ListPortsCommand();
  if (trace) {
    const uint64_t start = GetClock().NowMs();
    SetSerialDeviceFactory(
        [start] { return std::make_unique<TracingSerialDevice>(CreatePlatformSerialDevice(), stderr, start); });
  }

  const bool progressBar = !quiet && !trace && isatty(fileno(stderr));
  ConsoleReadout readout(stderr, quiet, progressBar);
  readout.m_nComPort = port;
  readout.m_logFolder = folder;
  readout.RunReadout();
  readout.FinishProgress();

  const int code = ExitCodeOf(readout.Outcome());
  if (quiet && code != kExitDone) {
    const std::string& last = readout.LastStatus();
    std::fprintf(stderr, "%s%s", last.c_str(), !last.empty() && last.back() == '\n' ? "" : "\n");
  }

  if (json) {
    std::fputs(ReadoutJson(readout, readout.LastStatus(), &readout.Changes()).c_str(), stdout);
  } else {
    const auto& info = readout.ListLines(ReadoutList::Info);
    const auto& parameters = readout.ListLines(ReadoutList::Parameters);
    for (const std::string& line : info) std::printf("%s\n", line.c_str());
    if (!info.empty() && !parameters.empty()) std::printf("\n");
    for (const std::string& line : parameters) std::printf("%s\n", line.c_str());
    const std::string changes = ChangesText(readout.Changes());
    if (!changes.empty()) std::printf("\n%s", changes.c_str());
  }
  return code;
}
