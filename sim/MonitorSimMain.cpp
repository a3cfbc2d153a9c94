// monitor-sim: a simulated monitor on a pseudo-terminal (or a socket connection). The first line
// on stdout is the slave path to open; a run ends on SIGTERM or SIGINT, after --seconds, or when
// the scenario hangs up.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "MonitorSimulator.h"
#include "PtyServer.h"
#include "Scenario.h"

namespace {

// The --help option writes this text to stdout and ends with 0, while a malformed command line
// writes it to stderr and ends with 2.
const char kUsage[] =
    "usage: monitor-sim [--scenario FILE] [--set KEY=VALUE]... [--link PATH] [--seconds N]\n"
    "                   [--connect SOCKET] [--verbose] [--print-scenario]\n"
    "       monitor-sim --help\n"
    "Serves a simulated monitor on a pseudo-terminal and prints the slave path as its first line.\n"
    "  --scenario FILE   key=value settings (--print-scenario shows every key)\n"
    "  --set KEY=VALUE   one setting over the scenario; may be repeated\n"
    "  --link PATH       also reach the port through a symbolic link at PATH (replaced if it is\n"
    "                    a link, removed at exit), e.g. $WINEPREFIX/dosdevices/com3\n"
    "  --connect SOCKET  serve over a connection to the Unix socket SOCKET instead of a pty,\n"
    "                    e.g. a virtual machine's serial channel; printed as the first line;\n"
    "                    the run ends when the far end closes it\n"
    "  --seconds N       end after N seconds\n"
    "  --verbose         log traffic on stderr\n"
    "  --print-scenario  print the resulting scenario and exit\n";

// OnSignal writes to this pipe and PtyServer::Run polls its read end, so a signal ends the run
// through main's ordinary return, and the PtyServer destructor still gets to remove the link.
int g_stopPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  // The value of the byte doesn't matter, since Run only looks whether the read end is ready. If
  // the pipe is full the write fails, but the wake-up is pending by then.
  const ssize_t ignored = write(g_stopPipe[1], &byte, 1);
  (void)ignored;
}

bool InstallSignals() {
  if (pipe(g_stopPipe) != 0) return false;
  // A blocking write to a full pipe would hold the process inside the handler.
  fcntl(g_stopPipe[1], F_SETFL, O_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
  // Writing to a socket whose far end has gone would otherwise kill the process before the server
  // can clean up; ignored, the write just returns an error.
  signal(SIGPIPE, SIG_IGN);
  return true;
}

// Code 2 stands for a bad command line or scenario, code 1 for a failure to set up or serve.
int Fail(const std::string& text, int code) {
  std::fprintf(stderr, "monitor-sim: %s\n", text.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::string scenarioPath;
  std::vector<std::pair<std::string, std::string>> settings;
  std::string linkPath;
  std::string socketPath;
  double seconds = 0;
  bool verbose = false;
  bool printScenario = false;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--verbose") {
      verbose = true;
    } else if (arg == "--print-scenario") {
      printScenario = true;
    } else if (arg == "--scenario" && hasValue) {
      scenarioPath = argv[++i];
    } else if (arg == "--connect" && hasValue) {
      socketPath = argv[++i];
    } else if (arg == "--link" && hasValue) {
      linkPath = argv[++i];
    } else if (arg == "--set" && hasValue) {
      const std::string setting = argv[++i];
      // The first '=' splits the setting, so a value may contain more of them: "probe_reply=a=b"
      // sets probe_reply to "a=b".
      const size_t equals = setting.find('=');
      if (equals == std::string::npos) return Fail("--set needs KEY=VALUE, got \"" + setting + "\"", 2);
      settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
    } else if (arg == "--seconds" && hasValue) {
      char* end = nullptr;
      seconds = std::strtod(argv[++i], &end);
      // For "5s" strtod leaves `end` at the 's'. An empty argument gives 0, and the negated
      // comparison turns away NaN as well.
      if (*end != '\0' || !(seconds > 0)) return Fail(std::string("bad --seconds ") + argv[i], 2);
    } else {
      // A known option whose value is missing ends here too, because its branch also asks for
      // hasValue.
      std::fputs(kUsage, stderr);
      return 2;
    }
  }

  // The file first, then the settings in the order given, whatever their place on the line.
  Scenario scenario;
  std::string error;
  if (!scenarioPath.empty() && !LoadScenario(scenarioPath, scenario, error)) return Fail(error, 2);
  for (const auto& [key, value] : settings)
    if (!ApplyScenarioSetting(scenario, key, value, error))
      return Fail(std::string("--set ").append(key).append(": ").append(error), 2);
  // Printing comes before any pipe, pty or link is made, so it leaves nothing behind.
  if (printScenario) {
    std::fputs(FormatScenario(scenario).c_str(), stdout);
    return 0;
  }

  if (!InstallSignals()) return Fail("cannot install signal handlers", 1);
  MonitorSimulator monitor(scenario);
  // The server keeps a reference to the monitor, so the monitor is declared first and destroyed
  // last.
  PtyServer server(monitor);
  server.SetVerbose(verbose);
  if (!socketPath.empty() && !linkPath.empty()) return Fail("--link goes with a pty, not --connect", 2);
  if (!(socketPath.empty() ? server.Open(linkPath, error) : server.Connect(socketPath, error))) return Fail(error, 1);
  std::printf("%s\n", server.SlavePath().c_str());
  // Stdout is fully buffered when it is a pipe; without the flush a parent process would wait for
  // the path until the run ends.
  std::fflush(stdout);

  switch (server.Run(g_stopPipe[0], seconds)) {
    case PtyServer::End::Failed:
      return 1;
    case PtyServer::End::Stopped:
    case PtyServer::End::TimeUp:
    case PtyServer::End::HungUp:
      break;
  }
  return 0;
}
