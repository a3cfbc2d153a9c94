// A set's child read-out for tests of the set library: takes the arguments a set gives
// veltrask-cli and answers as it does (events on stderr, the --json document on stdout, the log
// in --dir), but reads out a simulated monitor in virtual time, so a set of them takes
// milliseconds. --device names the monitor instead of a device:
//   scenario settings separated by ';'  ("serial=101;position=2;param.0=90"), or
//   "hang"  the read-out reaches Boot mode, then waits until it is ended.
// A setting "gate=PATH" among them holds the read-out before its first parameter row (its
// identity read and its log's name announced) until the file PATH exists: a slow monitor whose
// pace the test sets.
// An option "--bad" is refused as veltrask-cli refuses an unknown one; "--help" answers 0.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "ChildContract.h"
#include "ChildProcess.h"
#include "EventReadout.h"
#include "ReadoutDocument.h"
#include "SimulatedReadout.h"

namespace {

class GatedReadout : public EventReadout {
 public:
  GatedReadout(std::FILE* eventOut, std::string gate) : EventReadout(eventOut), m_gate(std::move(gate)) {}
  void OnParameterRow(int row) override {
    if (row == 0 && !m_gate.empty())
      while (!std::filesystem::exists(m_gate)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EventReadout::OnParameterRow(row);
  }

 private:
  std::string m_gate;
};

}  // namespace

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
    if (arg == kHelpOption) help = true;
    if (arg == kDeviceOption && i + 1 < argc) device = argv[++i];
    if (arg == kDirOption && i + 1 < argc) folder = argv[++i];
    if (arg == kPortOption && i + 1 < argc) port = std::stoi(argv[++i]);
  }
  if (help) return 0;
  if (device == "hang") {
    const ReadoutStatus status = ProgressStatus("Setting monitor in Boot mode");
    std::fprintf(stderr, "%s\n%s\n%s\n", StepEventLine(status).c_str(), StatusEventLine(status.text).c_str(),
                 ModeEventLine(MonitorMode::Boot).c_str());
    std::fflush(stderr);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  std::string settings, gate;
  for (size_t start = 0; start <= device.size();) {
    size_t end = device.find(';', start);
    if (end == std::string::npos) end = device.size();
    const std::string setting = device.substr(start, end - start);
    if (setting.compare(0, 5, "gate=") == 0)
      gate = setting.substr(5);
    else
      settings += setting + "\n";
    start = end + 1;
  }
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
  GatedReadout readout(stderr, gate);
  readout.comPort = port;
  readout.logFolder = folder;
  readout.RunReadout();
  const std::string document = ReadoutJson(readout, readout.LastStatus(), &readout.Changes());
  std::fputs(document.c_str(), stdout);
  switch (readout.Outcome()) {
    case ReadoutOutcome::Done:
      return RecordOfReadout(readout, portName).Complete() ? 0 : 7;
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
