// A set's child read-out for tests of the set library: takes the arguments a set gives
// veltrask-cli and answers as it does (events on stderr, the --json document on stdout, the log
// in --dir), but reads out a simulated monitor in virtual time, so a set of them takes
// milliseconds. --device names the monitor instead of a device:
//   scenario settings separated by ';'  ("serial=101;position=2;param.0=90"), or
//   "hang"  the read-out reaches Boot mode, then waits until it is ended.
// An option "--bad" is refused as veltrask-cli refuses an unknown one; "--help" answers 0.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "EventReadout.h"
#include "ReadoutDocument.h"
#include "ReadoutEvents.h"
#include "SimulatedReadout.h"

int main(int argc, char** argv) {
  if (!TieToStartingProcess()) return 127;
  std::string device;
  std::string folder;
  int port = 1;
  bool help = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--bad") {
      std::fputs("veltrask-cli: unknown argument '--bad'\n\nUsage: ...\n", stderr);
      return 2;
    }
    if (arg == "--help") help = true;
    if (arg == "--device" && i + 1 < argc) device = argv[++i];
    if (arg == "--dir" && i + 1 < argc) folder = argv[++i];
    if (arg == "--port" && i + 1 < argc) port = std::stoi(argv[++i]);
  }
  if (help) return 0;
  if (device == "hang") {
    std::fprintf(stderr, "%s\n%s\n", StatusEventLine("Please wait.\nSetting monitor in Boot mode").c_str(),
                 ModeEventLine(MonitorMode::Boot).c_str());
    std::fflush(stderr);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  std::string settings = device;
  for (char& c : settings)
    if (c == ';') c = '\n';
  Scenario scenario;
  std::string error;
  if (!ParseScenario(settings, scenario, error)) {
    std::fprintf(stderr, "sim-readout: %s\n", error.c_str());
    return 2;
  }
  VirtualClock clock;
  MonitorSimulator monitor(scenario);
  VirtualLine line(clock, &monitor);
  const std::string portName = "COM" + std::to_string(port);
  line.AddName(portName);
  VirtualLinkScope scope(clock, line, portName.c_str());
  EventReadout readout(stderr);
  readout.m_nComPort = port;
  readout.m_logFolder = folder;
  readout.RunReadout();
  std::fputs(ReadoutJson(readout, readout.LastStatus(), &readout.Changes()).c_str(), stdout);
  switch (readout.Outcome()) {
    case ReadoutOutcome::Done:
      return 0;
    case ReadoutOutcome::ParametersFailed:
      return 5;
    case ReadoutOutcome::LogNotSaved:
      return 6;
    case ReadoutOutcome::BadPortNumber:
    case ReadoutOutcome::BootSwitchFailed:
      return 3;
    default:
      return 4;
  }
}
