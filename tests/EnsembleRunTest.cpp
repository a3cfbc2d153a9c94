#include "EnsembleRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "AsUser.h"
#include "EnsembleJson.h"
#include "EnsembleMonitorTexts.h"
#include "ExitStatus.h"
#include "ReadoutDocument.h"
#include "RecordingReadout.h"
#include "SameRecord.h"
#include "SimulatedReadout.h"
#include "TempFolder.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// A front end that records every call, one text each, and checks they come on one thread.
class RecordingProgress : public EnsembleProgress {
 public:
  void OnMemberStarted(size_t member) override { Record(member, "started"); }
  void OnMemberStatus(size_t member, const ReadoutStatus& status) override {
    Record(member, "status " + status.text);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_statuses[member].push_back(status);
  }
  void OnMemberPosition(size_t member, const std::string& position) override { Record(member, "position " + position); }
  void OnMemberRow(size_t member, int row) override { Record(member, "row " + std::to_string(row)); }
  void OnMemberOtherLine(size_t member, const std::string& line) override { Record(member, "other " + line); }
  void OnMemberEnded(size_t member, const EnsembleMemberOutcome& outcome) override {
    Record(member, "ended " + outcome.ending);
  }
  void OnEnsembleEnded() override { Record(SIZE_MAX, "set ended"); }
  void OnIdle() override { CheckThread(); }

  // Every call, in order: "0 row 5", "set ended".
  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }
  // The calls of one member, without its number.
  std::vector<std::string> CallsOf(size_t member) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> calls;
    const std::string prefix = std::to_string(member) + " ";
    for (const std::string& c : m_calls)
      if (c.compare(0, prefix.size(), prefix) == 0) calls.push_back(c.substr(prefix.size()));
    return calls;
  }
  // The statuses of one member with what each reports.
  std::vector<ReadoutStatus> StatusesOf(size_t member) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_statuses.find(member);
    return found == m_statuses.end() ? std::vector<ReadoutStatus>() : found->second;
  }
  bool OtherThread() const { return m_otherThread; }

 private:
  void Record(size_t member, const std::string& text) {
    CheckThread();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(member == SIZE_MAX ? text : std::to_string(member) + " " + text);
  }
  void CheckThread() {
    if (m_thread == std::thread::id()) m_thread = std::this_thread::get_id();
    if (m_thread != std::this_thread::get_id()) m_otherThread = true;
  }

  mutable std::mutex m_mutex;
  std::vector<std::string> m_calls;
  std::map<size_t, std::vector<ReadoutStatus>> m_statuses;
  std::thread::id m_thread;
  bool m_otherThread = false;
};

// Monitors for sim-readout: the --device of each names its simulated monitor.
EnsembleRunOptions Options(const std::string& folder,
                           const std::vector<std::pair<std::string, std::string>>& monitors) {
  EnsembleRunOptions options;
  for (const auto& [name, monitor] : monitors) options.monitors.push_back({name, 1, DeviceAt(monitor)});
  for (size_t i = 0; i < options.monitors.size(); ++i) {
    const int n =
        std::stoi("0" + options.monitors[i].name.substr(std::min<size_t>(3, options.monitors[i].name.size())));
    options.monitors[i].port = n >= 1 && n <= 9 ? n : 1;
  }
  options.folder = folder;
  options.program = SIM_READOUT_PATH;
  options.keepLogHistory = false;
  return options;
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The logs in a folder as a technician sees them: without the set's hidden work folder.
std::vector<std::string> LogsIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const std::string& name : FilesIn(folder))
    if (name[0] != '.') names.push_back(name);
  return names;
}

// A recording front end that lets a test act as things happen. A read-out held by a gate file
// (sim-readout's "gate=PATH") that a faulty run would never let through is let through after
// 20 s, so that the test fails instead of hanging.
class ActingProgress : public RecordingProgress {
 public:
  std::function<void(size_t, const EnsembleMemberOutcome&)> onEnded = [](size_t, const EnsembleMemberOutcome&) {};
  std::function<void()> onIdle = [] {};
  std::vector<fs::path> gates;

  void OnMemberEnded(size_t member, const EnsembleMemberOutcome& outcome) override {
    RecordingProgress::OnMemberEnded(member, outcome);
    onEnded(member, outcome);
  }
  void OnIdle() override {
    RecordingProgress::OnIdle();
    onIdle();
    if (std::chrono::steady_clock::now() - m_start < std::chrono::seconds(20)) return;
    for (const fs::path& gate : gates)
      if (!fs::exists(gate)) {
        ADD_FAILURE() << "the read-out behind " << gate << " was held for 20 s";
        Open(gate);
      }
  }
  static void Open(const fs::path& gate) { std::ofstream(gate) << ""; }

 private:
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

// The log a single read-out of the simulated monitor `settings` writes.
std::string SingleReadoutLog(const std::string& settings) {
  TempFolder folder;
  RecordingReadout readout;
  const std::string error = ReadOutWithHistory(settings, folder.Str(), readout);
  EXPECT_EQ("", error) << settings;
  return folder.Read(readout.m_szLogFileName);
}

}  // namespace

// Three monitors, two with one serial number: each log in the folder under a name of its own,
// and the last word on each names the file where it is; progress for every step, on the thread
// that ran the set.
TEST(EnsembleRunTest, ReadsOutEveryMonitorAndPlacesTheLogs) {
  TempFolder folder;
  EnsembleRun run(Options(folder.Str(), {{"COM1", "serial=101;position=2"},
                                         {"COM2", "serial=101;position=1;param.0=90"},
                                         {"COM3", "serial=103;position=3"}}));
  ASSERT_EQ(kExitDone, run.Prepare()) << run.PrepareError();
  RecordingProgress progress;
  run.Run(progress);
  EXPECT_FALSE(progress.OtherThread());

  EXPECT_EQ((std::vector<std::string>{"Orv L50 101 (COM2).txt", "Orv L50 101.txt", "Orv L50 103.txt"}),
            FilesIn(folder.Path()));
  EXPECT_EQ("Orv L50 101.txt", run.Outcomes()[0].logFile);
  EXPECT_EQ("Orv L50 101 (COM2).txt", run.Outcomes()[1].logFile);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const EnsembleMemberOutcome& o = run.Outcomes()[i];
    EXPECT_EQ(kExitDone, o.exitStatus);
    EXPECT_EQ("done", o.ending);
    EXPECT_FALSE(o.stopped);
    EXPECT_TRUE(o.record.parametersRead);
    const std::vector<std::string> calls = progress.CallsOf(i);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("started", calls.front());
    EXPECT_EQ("ended done", calls.back());
    // Each row begins before its status text, all 49 in order.
    std::vector<std::string> rows;
    for (size_t c = 0; c + 1 < calls.size(); ++c)
      if (calls[c].compare(0, 4, "row ") == 0) {
        rows.push_back(calls[c]);
        EXPECT_EQ(0u, calls[c + 1].find("status Please wait.\nReading ")) << calls[c + 1];
      }
    ASSERT_EQ(49u, rows.size());
    EXPECT_EQ("row 0", rows.front());
    EXPECT_EQ("row 48", rows.back());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "position " + o.record.Position()), calls.end());
    // What each status reports comes with it: a step under way with its step, the last word
    // (the set's own) that the log is stored.
    const std::vector<ReadoutStatus> statuses = progress.StatusesOf(i);
    ASSERT_FALSE(statuses.empty());
    for (size_t s = 0; s + 1 < statuses.size(); ++s) {
      SCOPED_TRACE(statuses[s].text);
      EXPECT_EQ(StatusKind::Progress, statuses[s].kind);
      EXPECT_EQ("Please wait.\n" + statuses[s].step, statuses[s].text);
    }
    EXPECT_EQ(StatusKind::Done, statuses.back().kind);
  }
  // What a person reads last of each monitor names the file where its log is.
  EXPECT_EQ("status Done.\nLog file Orv L50 101.txt stored", progress.CallsOf(0).rbegin()[1]);
  EXPECT_EQ("status Done.\nLog file Orv L50 101 (COM2).txt stored", progress.CallsOf(1).rbegin()[1]);
  EXPECT_EQ("set ended", progress.Calls().back());
  // Every member ends once, before the set; of two logs of one name the one given first is
  // placed first, whichever read-out ended first.
  const std::vector<std::string> calls = progress.Calls();
  const auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
  EXPECT_LT(at("0 ended done"), at("1 ended done"));
  EXPECT_LT(at("2 ended done"), at("set ended"));
  EXPECT_LT(at("1 ended done"), at("set ended"));

  // Summary order by position: COM2 (L Front), COM1 (R Front), COM3 (Center); not the order given.
  EXPECT_EQ((std::vector<size_t>{1, 0, 2}), run.Order());
  ASSERT_EQ(3u, run.Checked().size());
  EXPECT_EQ("L Front/COM2", run.Checked()[0].label);
  EXPECT_EQ("R Front/COM1", run.Label(0));
  ASSERT_EQ(1u, run.Findings().size());
  EXPECT_EQ("Volume: L Front/COM2 90, R Front/COM1 100, Center/COM3 100", run.Findings()[0].text);
  EXPECT_EQ(kExitDifferences, run.ExitStatus());
  EXPECT_EQ(kExitLog, run.ExitStatus(false));

  // The report page is written whole, its monitors in summary order.
  std::string error;
  ASSERT_TRUE(run.WriteReport((folder.Path() / "set.html").string(), error)) << error;
  const std::string html = folder.Read("set.html");
  EXPECT_LT(html.find("L Front/COM2"), html.find("R Front/COM1"));
  EXPECT_FALSE(run.WriteReport((folder.Path() / "missing" / "set.html").string(), error));
  EXPECT_EQ("the report " + (folder.Path() / "missing" / "set.html").string() + " could not be written", error);
}

// One monitor slow: each other monitor's log is in the folder, whole, when its member is said
// to have ended, while the slow one still reads; the slow one's follows when it ends.
TEST(EnsembleRunTest, EachLogIsInTheFolderWhenItsMemberEnds) {
  TempFolder folder, gates;
  const fs::path gate = gates.Path() / "slow";
  const std::vector<std::pair<std::string, std::string>> monitors = {
      {"COM1", "serial=101;position=2"}, {"COM2", "serial=102"}, {"COM3", "serial=103;param.0=90"}};
  std::vector<std::pair<std::string, std::string>> given = monitors;
  given[0].second = "gate=" + gate.string() + ";" + given[0].second;
  EnsembleRun run(Options(folder.Str(), given));
  ASSERT_EQ(kExitDone, run.Prepare()) << run.PrepareError();
  ActingProgress progress;
  progress.gates = {gate};
  std::vector<std::vector<std::string>> logsAtEnd(3);
  progress.onEnded = [&](size_t member, const EnsembleMemberOutcome& o) {
    SCOPED_TRACE(member);
    logsAtEnd[member] = LogsIn(folder.Path());
    std::string settings = monitors[member].second;
    std::replace(settings.begin(), settings.end(), ';', '\n');
    EXPECT_EQ(SingleReadoutLog(settings), folder.Read(o.logFile)) << o.logFile;
    if (!logsAtEnd[1].empty() && !logsAtEnd[2].empty()) ActingProgress::Open(gate);
  };
  run.Run(progress);

  // The slow monitor was still held when the two others ended: its log was not there yet.
  EXPECT_EQ("Orv L50 102.txt", run.Outcomes()[1].logFile);
  EXPECT_EQ("Orv L50 103.txt", run.Outcomes()[2].logFile);
  for (size_t member : {1, 2}) {
    SCOPED_TRACE(member);
    EXPECT_NE(std::find(logsAtEnd[member].begin(), logsAtEnd[member].end(), run.Outcomes()[member].logFile),
              logsAtEnd[member].end());
    EXPECT_EQ(std::find(logsAtEnd[member].begin(), logsAtEnd[member].end(), "Orv L50 101.txt"),
              logsAtEnd[member].end());
  }
  EXPECT_EQ((std::vector<std::string>{"Orv L50 101.txt", "Orv L50 102.txt", "Orv L50 103.txt"}), logsAtEnd[0]);
  // Each line says "stored" only once it is: the set's word, never the read-out's own before.
  for (size_t member = 0; member < 3; ++member) {
    const std::vector<std::string> calls = progress.CallsOf(member);
    EXPECT_EQ(1, std::count_if(calls.begin(), calls.end(),
                               [](const std::string& c) { return c.find("status Done.\nLog file ") == 0; }))
        << member;
  }
  EXPECT_EQ((std::vector<std::string>{"Orv L50 101.txt", "Orv L50 102.txt", "Orv L50 103.txt"}),
            FilesIn(folder.Path()));
}

// Two monitors whose logs have one name: the one given first keeps the name and the other gets
// its port behind it, whichever read-out ends first; neither log is lost or overwritten.
TEST(EnsembleRunTest, EqualLogNamesDoNotDependOnWhichEndsFirst) {
  const std::string first = "serial=101", second = "serial=101;param.0=90";
  const std::string firstLog = SingleReadoutLog(first), secondLog = SingleReadoutLog("serial=101\nparam.0=90");
  for (const size_t slow : {0, 1}) {
    SCOPED_TRACE(slow == 0 ? "the one given second ends first" : "the one given first ends first");
    TempFolder folder, gates;
    const fs::path gate = gates.Path() / "slow";
    std::vector<std::pair<std::string, std::string>> given = {{"COM1", first}, {"COM2", second}};
    given[slow].second = "gate=" + gate.string() + ";" + given[slow].second;
    EnsembleRun run(Options(folder.Str(), given));
    ASSERT_EQ(kExitDone, run.Prepare()) << run.PrepareError();
    ActingProgress progress;
    progress.gates = {gate};
    if (slow == 1) {
      // The first ends and takes the name at once.
      progress.onEnded = [&](size_t member, const EnsembleMemberOutcome&) {
        if (member != 0) return;
        EXPECT_EQ(std::vector<std::string>{"Orv L50 101.txt"}, LogsIn(folder.Path()));
        ActingProgress::Open(gate);
      };
    } else {
      // The second's read-out has stored its log in the work folder; it waits there, as the
      // first, still reading, will take the name.
      progress.onIdle = [&] {
        if (fs::exists(gate)) return;
        for (const auto& hidden : fs::directory_iterator(folder.Path()))
          if (fs::exists(hidden.path() / "2" / "Orv L50 101.txt")) {
            EXPECT_EQ(std::vector<std::string>{}, LogsIn(folder.Path()));
            ActingProgress::Open(gate);
          }
      };
    }
    run.Run(progress);
    EXPECT_EQ("Orv L50 101.txt", run.Outcomes()[0].logFile);
    EXPECT_EQ("Orv L50 101 (COM2).txt", run.Outcomes()[1].logFile);
    EXPECT_EQ((std::vector<std::string>{"Orv L50 101 (COM2).txt", "Orv L50 101.txt"}), FilesIn(folder.Path()));
    EXPECT_EQ(firstLog, folder.Read("Orv L50 101.txt"));
    EXPECT_EQ(secondLog, folder.Read("Orv L50 101 (COM2).txt"));
    EXPECT_EQ("status Done.\nLog file Orv L50 101 (COM2).txt stored", progress.CallsOf(1).rbegin()[1]);
  }
}

// The set's document: each monitor's own document in summary order with the set's members
// added, a monitor whose read-out left none with the set's members alone, every finding.
TEST(EnsembleRunTest, JsonDocument) {
  using Json = nlohmann::ordered_json;
  TempFolder folder;
  EnsembleRun run(Options(folder.Str(), {{"COM1", "serial=101;position=2;param.0=90"},
                                         {"COM2", "serial=101;position=1"},
                                         {"COM3", "no-such-setting=1"}}));
  ASSERT_EQ(kExitDone, run.Prepare()) << run.PrepareError();
  RecordingProgress progress;
  run.Run(progress);
  const std::string text = EnsembleJsonText(run);
  const Json doc = Json::parse(text);
  const auto names = [](const Json& object) {
    std::vector<std::string> keys;
    for (const auto& member : object.items()) keys.push_back(member.key());
    return keys;
  };
  EXPECT_EQ((std::vector<std::string>{"monitors", "findings"}), names(doc));
  const Json& monitors = doc.at("monitors");
  ASSERT_EQ(3u, monitors.size()) << text;

  // Each monitor's adapter follows its device; these devices are no USB adapters.
  const std::vector<std::string> readOut = {"port",         "device",     "stableName",
                                            "friendlyName", "usb",        "adapterWhereabouts",
                                            "status",       "ended",      "exitStatus",
                                            "logFile",      "complete",   "info",
                                            "identity",     "parameters", "changesSinceLastReadout",
                                            "timing"};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(readOut, names(monitors[i]));
    EXPECT_EQ("done", monitors[i]["ended"]);
    EXPECT_EQ(0, monitors[i]["exitStatus"]);
    EXPECT_TRUE(monitors[i]["changesSinceLastReadout"].is_null());
    EXPECT_TRUE(monitors[i]["usb"].is_null());
    EXPECT_TRUE(monitors[i]["stableName"].is_null());
    // Where its time went, in order: started, its steps, ended, its log placed.
    const Json& timing = monitors[i]["timing"];
    ASSERT_FALSE(timing["steps"].empty()) << timing.dump();
    EXPECT_LE(timing["startAskedMs"].get<int64_t>(), timing["startedMs"].get<int64_t>());
    EXPECT_LE(timing["startedMs"].get<int64_t>(), timing["steps"][0]["atMs"].get<int64_t>());
    EXPECT_LE(timing["steps"].back()["atMs"].get<int64_t>(), timing["endedMs"].get<int64_t>());
    EXPECT_LE(timing["endedMs"].get<int64_t>(), timing["logPlacedMs"].get<int64_t>());
    bool rows = false;
    for (const Json& step : timing["steps"]) rows = rows || step["step"] == "Reading parameters";
    EXPECT_TRUE(rows) << "the 49 rows are one step";
  }
  // Summary order: L Front first; its log got the port behind its name.
  EXPECT_EQ("COM2", monitors[0]["port"]);
  EXPECT_EQ("Orv L50 101 (COM2).txt", monitors[0]["logFile"]);
  EXPECT_EQ("COM1", monitors[1]["port"]);
  EXPECT_EQ("serial=101;position=2;param.0=90", monitors[1]["device"]);
  EXPECT_EQ(90, monitors[1]["parameters"][0]["value"]);
  // The child's document came through whole: read back, it gives the record the set holds.
  ReadoutDocument back;
  ASSERT_TRUE(ParseReadoutDocument(monitors[1].dump(), back));
  ExpectSameRecord(RecordOfDocument(back, "COM1"), run.Outcomes()[0].record);

  EXPECT_EQ(
      (std::vector<std::string>{"port", "device", "stableName", "friendlyName", "usb", "adapterWhereabouts", "status",
                                "ended", "exitStatus", "logFile", "complete", "changesSinceLastReadout", "timing"}),
      names(monitors[2]));
  EXPECT_EQ("COM3", monitors[2]["port"]);
  EXPECT_EQ(kExitUsage, monitors[2]["exitStatus"]);
  EXPECT_TRUE(monitors[2]["logFile"].is_null());

  const Json& findings = doc.at("findings");
  ASSERT_EQ(1u, findings.size()) << text;
  EXPECT_EQ("globalParameter", findings[0]["kind"]);
  EXPECT_EQ((Json{"L Front/COM2", "R Front/COM1"}), findings[0]["monitors"]);
  EXPECT_EQ(run.Findings()[0].text, findings[0]["text"]);
}

TEST(EnsembleRunTest, SummaryOrder) {
  // Given order: position codes 3, none, 1, 1, 1; ports COM10, COM2, /dev/x, COM9, COM1.
  const std::vector<EnsembleMonitor> monitors = {{"COM10", 1, DeviceAt("/dev/a")},
                                                 {"COM2", 2, std::nullopt},
                                                 {"/dev/x", 1, DeviceAt("/dev/x")},
                                                 {"COM9", 9, std::nullopt},
                                                 {"COM1", 1, std::nullopt}};
  std::vector<EnsembleMemberOutcome> outcomes(5);
  outcomes[0].positionCode = 3;
  outcomes[2].positionCode = 1;
  outcomes[3].positionCode = 1;
  outcomes[4].positionCode = 1;
  // One position: COM names by number (COM1, COM9), then others by name; no identity last.
  EXPECT_EQ((std::vector<size_t>{4, 3, 2, 0, 1}), SummaryOrder(monitors, outcomes));
  // COM numbers compare as numbers, not as text: COM2 before COM10.
  const std::vector<EnsembleMonitor> tens = {{"COM10", 1, DeviceAt("/dev/a")}, {"COM2", 2, std::nullopt}};
  EXPECT_EQ((std::vector<size_t>{1, 0}), SummaryOrder(tens, std::vector<EnsembleMemberOutcome>(2)));
}

TEST(EnsembleRunTest, PrepareRefusesBeforeAnyMonitorIsTouched) {
  TempFolder folder;
  {
    EnsembleRunOptions options = Options(folder.Str(), {{"COM1", "serial=1"}, {"COM2", "serial=2"}});
    options.readoutOptions = {"--fast", "--bad"};
    EnsembleRun run(options);
    EXPECT_EQ(kExitUsage, run.Prepare());
    EXPECT_EQ("veltrask-cli: unknown argument '--bad'\n\nUsage: ...\n", run.PrepareError());
  }
  {
    EnsembleRunOptions options = Options((folder.Path() / "missing").string(), {{"COM1", "serial=1"}});
    EnsembleRun run(options);
    EXPECT_EQ(kExitLog, run.Prepare());
    EXPECT_EQ("cannot store log files in " + (folder.Path() / "missing").string(), run.PrepareError());
  }
  {
    EnsembleRunOptions options = Options(folder.Str(), {{"COM1", "serial=1"}});
    options.readoutOptions = {"--fast"};
    options.program = (folder.Path() / "no-such-program").string();
    EnsembleRun run(options);
    EXPECT_EQ(kExitPort, run.Prepare());
    EXPECT_EQ(0u, run.PrepareError().find("cannot start " + options.program + ": ")) << run.PrepareError();
    // The system's words for why, not its number.
    EXPECT_EQ(std::string::npos, run.PrepareError().find("error 2")) << run.PrepareError();
  }
  // Nothing of the refused runs is left.
  EXPECT_TRUE(FilesIn(folder.Path()).empty());
}

// Stop from another thread ends every read-out at once, as Ctrl-C does: no log, and each monitor
// said to be perhaps left in the mode its read-out had reached.
TEST(EnsembleRunTest, StopEndsEveryReadout) {
  TempFolder folder;
  EnsembleRun run(Options(folder.Str(), {{"COM1", "hang"}, {"COM2", "hang"}}));
  ASSERT_EQ(kExitDone, run.Prepare());
  RecordingProgress progress;
  std::thread worker([&] { run.Run(progress); });
  // Both reach Boot mode, then wait for ever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto inBoot = [&] {
    const std::vector<std::string> calls = progress.Calls();
    return std::count(calls.begin(), calls.end(), "0 status Please wait.\nSetting monitor in Boot mode") +
               std::count(calls.begin(), calls.end(), "1 status Please wait.\nSetting monitor in Boot mode") ==
           2;
  };
  while (!inBoot() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(inBoot());
  run.Stop();
  worker.join();
  EXPECT_FALSE(progress.OtherThread());
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const EnsembleMemberOutcome& o = run.Outcomes()[i];
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(MonitorMode::Boot, o.left);
    EXPECT_EQ("stopped, may be left in Boot mode: a new read-out brings it back", o.ending);
    EXPECT_EQ("", o.logFile);
  }
  EXPECT_TRUE(FilesIn(folder.Path()).empty());
}

// A start that fails is tried once more before the member fails, and the member's status then
// says why in words.
TEST(EnsembleRunTest, FailedStartIsTriedAgain) {
  struct Case {
    const char* label;
    int failures;  // of the starts, the first this many fail
    int starts;    // starts tried for the second member
    const char* ending;
  } cases[] = {
      {"one passing failure", 1, 2, "done"},
      {"a start that keeps failing", 2, 2, "the read-out program could not be started: Internal error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder folder;
    const EnsembleRunOptions options = Options(folder.Str(), {{"COM1", "serial=1"}, {"COM2", "serial=2"}});
    int starts = 0;
    EnsembleRun run(options);
    run.EnsembleChildStart([&](const std::vector<std::string>& args, const std::string& outPath, std::string& error) {
      // The options check and the first member start as always.
      const bool second = std::find(args.begin(), args.end(), "serial=2") != args.end();
      if (second && starts++ < c.failures) {
        error = "Internal error.";
        return std::unique_ptr<ChildProcess>();
      }
      return ChildProcess::Start(args, outPath, error);
    });
    ASSERT_EQ(kExitDone, run.Prepare());
    RecordingProgress progress;
    run.Run(progress);
    EXPECT_EQ(c.starts, starts);
    EXPECT_EQ("done", run.Outcomes()[0].ending);
    EXPECT_EQ(c.ending, run.Outcomes()[1].ending);
    if (c.failures > 1) {
      EXPECT_EQ(kExitPort, run.Outcomes()[1].exitStatus);
      EXPECT_EQ(kExitPort, run.ExitStatus());
    }
  }
}

// A window may be closed between Prepare and Run: a stop that comes first starts nothing.
TEST(EnsembleRunTest, StopBeforeRunStartsNothing) {
  TempFolder folder;
  EnsembleRun run(Options(folder.Str(), {{"COM1", "serial=1"}, {"COM2", "serial=2"}}));
  ASSERT_EQ(kExitDone, run.Prepare());
  run.Stop();
  RecordingProgress progress;
  run.Run(progress);
  EXPECT_EQ((std::vector<std::string>{"0 ended stopped", "1 ended stopped", "set ended"}), progress.Calls());
  EXPECT_TRUE(FilesIn(folder.Path()).empty());
}

// An earlier log this user may not write is refused in a set as a single read-out refuses it:
// that monitor's read-out fails with the store error, the file stays, the others are stored.
TEST(EnsembleRunTest, ReadOnlyEarlierLogIsRefused) {
  TempFolder folder;
  const fs::path earlier = folder.Path() / "Orv L50 201.txt";
  std::ofstream(earlier) << "an earlier log";
  fs::permissions(earlier, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Root may write any file: as root the set runs as an unprivileged user, who may not reach
  // the build tree (a clone in root's home), so its read-outs start from a copy of the program.
  TempFolder programs;
  const fs::path program = programs.Path() / fs::path(SIM_READOUT_PATH).filename();
  fs::copy_file(SIM_READOUT_PATH, program);
  const std::optional<bool> checked = AsUser({folder.Path(), programs.Path()}, [&]() -> std::optional<bool> {
    EnsembleRunOptions options = Options(folder.Str(), {{"COM1", "serial=201"}, {"COM2", "serial=202"}});
    options.program = program.string();
    EnsembleRun run(options);
    if (run.Prepare() != kExitDone) return false;
    RecordingProgress progress;
    run.Run(progress);
    const EnsembleMemberOutcome& refused = run.Outcomes()[0];
    EXPECT_EQ(kExitLog, refused.exitStatus);
    EXPECT_EQ("", refused.logFile);
    EXPECT_EQ("Error saving log Orv L50 201.txt", refused.ending);
    EXPECT_EQ("status Error saving log Orv L50 201.txt\n", progress.CallsOf(0).rbegin()[1]);
    EXPECT_EQ("Orv L50 202.txt", run.Outcomes()[1].logFile);
    EXPECT_EQ(kExitLog, run.ExitStatus());
    return !::testing::Test::HasFailure();
  });
  ASSERT_TRUE(checked.has_value());
  EXPECT_TRUE(*checked) << "the set as the unprivileged user: see the failures above";
  fs::permissions(earlier, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ("an earlier log", folder.Read("Orv L50 201.txt"));
  EXPECT_EQ((std::vector<std::string>{"Orv L50 201.txt", "Orv L50 202.txt"}), FilesIn(folder.Path()));
}
