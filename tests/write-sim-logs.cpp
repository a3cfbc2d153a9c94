// Writes the log files of simulated monitors as a read-out of each would, in virtual time: the
// logs a set of monitors leaves, for report and compare checks without 40 s per monitor.
//
//   write-sim-logs [--history] FOLDER MONITOR...
//   MONITOR: scenario settings over the defaults, separated by ';', e.g.
//            "serial=1001;position=2;param.0=90"  (keys as in sim/scenarios/healthy.conf)
//
// Prints the path of each log written. --history keeps each log replaced in the folder's history,
// as the console's read-outs do.
#include <cstdio>
#include <cstring>
#include <string>

#include "RecordingReadout.h"
#include "SimulatedReadout.h"

int main(int argc, char** argv) {
  const bool history = argc > 1 && std::strcmp(argv[1], "--history") == 0;
  if (history) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: write-sim-logs [--history] FOLDER MONITOR...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    std::string settings = argv[i];
    for (char& c : settings)
      if (c == ';') c = '\n';
    Scenario scenario;
    std::string error;
    if (!ParseScenario(settings, scenario, error)) {
      std::fprintf(stderr, "write-sim-logs: %s: %s\n", argv[i], error.c_str());
      return 2;
    }
    RecordingReadout readout;
    readout.m_keepLogHistory = history;
    RunSimulatedReadout(scenario, argv[1], readout);
    if (readout.Outcome() != ReadoutOutcome::Done) {
      std::fprintf(stderr, "write-sim-logs: %s: %s\n", argv[i], readout.statuses.back().text.c_str());
      return 1;
    }
    std::printf("%s/%s\n", argv[1], readout.m_szLogFileName);
  }
  return 0;
}
