#pragma once

#include <memory>
#include <string>

#include "Clock.h"
#include "MonitorSimulator.h"
#include "RecordingReadout.h"
#include "Scenario.h"
#include "VirtualLine.h"

// A whole read-out of a simulated monitor on COM1 in virtual time, its log written to `folder`:
// the logs the log writer really writes, for tests that read them back.
inline void RunSimulatedReadout(const Scenario& scenario, const std::string& folder, RecordingReadout& readout) {
  VirtualClock clock;
  MonitorSimulator monitor(scenario);
  VirtualLine line(clock, &monitor);
  line.AddName("COM1");
  VirtualLinkScope scope(clock, line);
  readout.m_nComPort = 1;
  readout.m_logFolder = folder;
  readout.RunReadout();
}

// A whole read-out of the simulated monitor `settings` (scenario keys, a line each) into
// `folder` that keeps the log it replaces in history, as the console's read-outs do: "" when the
// log was stored, else what went wrong.
inline std::string ReadOutWithHistory(const std::string& settings, const std::string& folder,
                                      RecordingReadout& readout) {
  Scenario scenario;
  std::string error;
  if (!ParseScenario(settings, scenario, error)) return error;
  readout.m_keepLogHistory = true;
  RunSimulatedReadout(scenario, folder, readout);
  return readout.Outcome() == ReadoutOutcome::Done ? "" : "the read-out did not store its log";
}

// The scenario of a file in sim/scenarios over the defaults; empty name: the defaults.
inline Scenario ScenarioNamed(const std::string& name) {
  Scenario scenario;
  std::string error;
  if (!name.empty()) LoadScenario(std::string(VELTRASK_SCENARIO_DIR) + "/" + name, scenario, error);
  return scenario;
}
