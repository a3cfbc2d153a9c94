/*
 * Checks how finished read-outs and worker events turn into the rows and status line of a set.
 * RowResultOf maps one monitor's outcome to a row's phase, ending and changes, and the first two
 * tests call it directly, with outcomes filled in by hand or from logs in a temporary folder.
 * ApplyEnsembleRowEvent feeds events into EnsembleRows, which must have been started, and returns
 * true once the set is over. The last test joins the parts: a real EnsembleWorker runs a simulated
 * monitor while the test takes its events and applies them on its own thread.
 */
#include "EnsembleWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ExitStatus.h"
#include "History.h"
#include "LocalTime.h"
#include "RecordingReadout.h"
#include "SimulatedReadout.h"
#include "TempFolder.h"

namespace {

// Reads out a simulated monitor into `folder`, keeping the log it replaces in history; its record.
ReadoutRecord ReadOut(const TempFolder& folder, const std::string& settings) {
  RecordingReadout readout;
  // An empty text means success. The fatal ASSERT forms cannot be used here because they return
  // without a value, so a failed read-out is reported and the function still goes on to return a
  // record.
  EXPECT_EQ(ReadOutWithHistory(settings, folder.Str(), readout), "");
  return RecordOfReadout(readout, "COM3");
}

// The two flags outrank the exit status: kExitParameters with noMonitor gives NoMonitor, not
// Failed. With both flags false, kExitDone gives Done and the other statuses tried here give
// Failed.
TEST(EnsembleWorkerTest, RowPhaseOfEachEnding) {
  struct Case {
    const char* label;
    bool stopped, noMonitor;
    int exitStatus;
    RowPhase phase;
  } cases[] = {
      {"done", false, false, kExitDone, RowPhase::Done},
      {"a failed switch", false, false, kExitModeSwitch, RowPhase::Failed},
      {"a port that is not there", false, false, kExitPort, RowPhase::Failed},
      {"nothing answered", false, true, kExitParameters, RowPhase::NoMonitor},
      // Stop wins over the status the killed read-out left.
      {"stopped", true, false, 143, RowPhase::Stopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EnsembleMemberOutcome outcome;
    outcome.stopped = c.stopped;
    outcome.noMonitor = c.noMonitor;
    outcome.exitStatus = c.exitStatus;
    outcome.ending = c.label;
    outcome.position = "R Front";
    const EnsembleRowResult result = RowResultOf(outcome, "");
    EXPECT_EQ(result.phase, c.phase);
    EXPECT_EQ(result.ending, c.label);
    EXPECT_EQ(result.record.Position(), "R Front") << "the position its events named, where no record holds one";
  }
}

TEST(EnsembleWorkerTest, ChangesComeFromTheLogsHistory) {
  TempFolder folder;
  EnsembleMemberOutcome outcome;
  outcome.exitStatus = kExitDone;
  outcome.record = ReadOut(folder, "serial=1001\n");
  outcome.logFile = "Orv L50 1001.txt";
  EnsembleRowResult result = RowResultOf(outcome, folder.Str());
  EXPECT_FALSE(result.changes.earlierLog) << "a first read-out is new";
  EXPECT_EQ(result.previousTime, "");

  // The same serial number replaces the log of the first read-out, which moves to history and
  // becomes the one to compare with. Only parameter 0 is set differently, 90 instead of 100, so
  // exactly one difference is due.
  outcome.record = ReadOut(folder, "serial=1001\nparam.0=90\n");
  result = RowResultOf(outcome, folder.Str());
  ASSERT_TRUE(result.changes.earlierLog);
  ASSERT_EQ(result.changes.differences.size(), 1u);
  EXPECT_EQ(ShortDifferenceText(result.changes.differences[0]), "Volume 100 -> 90");
  const MonitorHistory history = HistoryOf(folder.Str(), outcome.logFile);
  // Two read-outs make two entries, and the row's previous time has to be that of entry 0. The
  // size is asserted because the next line indexes the list.
  ASSERT_EQ(history.files.size(), 2u);
  EXPECT_EQ(result.previousTime, LocalTimeText(static_cast<std::time_t>(history.files[0].utcSeconds)));

  // A replaced file that was no log is said as such, whatever history holds.
  outcome.changes.notALog = "Orv L50 1001.txt: empty file, not a log";
  result = RowResultOf(outcome, folder.Str());
  EXPECT_EQ(result.changes.notALog, outcome.changes.notALog);
  EXPECT_EQ(result.previousTime, "");
}

TEST(EnsembleWorkerTest, EventsReachTheirRowsAndEndTheSet) {
  EnsembleRows rows;
  rows.SetPorts({});
  rows.CheckStored("COM3;COM4");
  rows.Start();
  EnsembleRowEvent status;
  // Rows count from 0, so COM3 is row 2 and COM4 is row 3.
  status.row = 2;
  status.status = ProgressStatus("Setting monitor in Boot mode");
  EXPECT_FALSE(ApplyEnsembleRowEvent(rows, status));
  EXPECT_EQ(rows.StateText(2), "Setting monitor in Boot mode");
  EnsembleRowEvent findings;
  findings.kind = EnsembleRowEvent::Kind::Findings;
  findings.findings = {{"Volume: L Front/COM3 100, R Front/COM4 90", {2, 3}}};
  EXPECT_FALSE(ApplyEnsembleRowEvent(rows, findings));
  EXPECT_TRUE(rows.Rows()[3].standsOut);
  EnsembleRowEvent finished;
  finished.kind = EnsembleRowEvent::Kind::Finished;
  EXPECT_TRUE(ApplyEnsembleRowEvent(rows, finished));
  EXPECT_FALSE(rows.Running());

  // The Finished event ended the set, so a new one is started to show that a refusal ends a set
  // too.
  rows.Start();
  EnsembleRowEvent refused;
  refused.kind = EnsembleRowEvent::Kind::Refused;
  refused.text = "cannot store log files in Q:\\logs";
  EXPECT_TRUE(ApplyEnsembleRowEvent(rows, refused));
  EXPECT_EQ(rows.StatusLine(0), "Nothing was read out: cannot store log files in Q:\\logs");
}

// A log that a killed set left is recovered before the read-outs start, and the window's status
// line says so through the set and after it.
TEST(EnsembleWorkerTest, RecoveredLogsAreToldInTheStatusLine) {
  TempFolder folder;
  const std::filesystem::path leftover = folder.Path() / ".veltrask-set-0000dead";
  std::filesystem::create_directories(leftover / "2");
  // The temporary stream closes at the end of the statement, so the lock file exists but nothing
  // here keeps it open.
  std::ofstream(leftover / "lock") << "";
  std::ofstream(leftover / "2" / "Orv L50 9.txt") << "a log of a killed set";
  EnsembleRows rows;
  rows.SetPorts({});
  rows.CheckStored("COM3");
  const std::vector<size_t> members = rows.Start();
  EnsembleRunOptions options;
  options.monitors = {{"COM3", 3, PortAddress::OfDevice("serial=3")}};
  options.folder = folder.Str();
  options.program = SIM_READOUT_PATH;
  // The callback does nothing because the loop below polls Take instead.
  EnsembleWorker worker(options, members, (folder.Path() / "set.html").string(), [] {});
  worker.Start();
  bool over = false;
  // Gives up after about 20 seconds, 2000 rounds of 10 ms, so a worker that never finishes fails
  // the test rather than hanging it.
  for (int i = 0; i < 2000 && !over; ++i) {
    // The call stands left of the || so that events after the ending one are still applied; the
    // other way round, short-circuiting would skip them.
    for (const EnsembleRowEvent& event : worker.Take()) over = ApplyEnsembleRowEvent(rows, event) || over;
    if (!over) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(over);
  // The elapsed time is passed in as milliseconds, so 1'000 reads 0:01 however long the set really
  // took.
  EXPECT_EQ(rows.StatusLine(1'000),
            "1 of 1 monitors read in 0:01 - recovered Orv L50 9.txt from .veltrask-set-0000dead, left by a set that "
            "was killed");
  // The recovered log now lies in the log folder itself, its content unchanged.
  EXPECT_EQ("a log of a killed set", folder.Read("Orv L50 9.txt"));
  // A new set drops the note.
  rows.Start();
  EXPECT_EQ(rows.StatusLine(0), "Reading 1 of 1 monitors: 0 ended, 0:00");
}

}  // namespace
