#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ReadoutRecord.h"

// The read-outs of each monitor in a log folder: the files its saves kept in
// "<folder>/history/<log name without .txt>/" (see SaveOptions in disk/) and the present log.
// Everything in the folder may have been put there by someone else: only regular files and
// folders inside it are read (symbolic links are not followed), only names that a save gives
// are taken as read-outs, and a file that is no log is named and passed over.

// One read-out of a monitor: a file kept in history or the present log.
struct HistoryFile {
  std::string path;        // the file's path: "<folder>/history/<x>/<time>.txt" or "<folder>/<log>"
  int64_t utcSeconds = 0;  // when it was stored: the kept file's name, the present log's modification time
  int sequence = 1;        // the number of a second kept file of the same second
  bool present = false;    // the present log
};

// The files of one monitor, oldest first, the present log (when there is one) last.
struct MonitorHistory {
  std::string logName;  // "Orv L50 123456.txt"
  std::vector<HistoryFile> files;
  // What was passed over in its history folder, one message each: "<path>: not a read-out of the
  // history (a name a save does not give)", "<path>: not a regular file".
  std::vector<std::string> passedOver;
};

// The log names of the monitors in `folder`: each log file there ("*.txt" that is a log) and
// each folder of history/ (its name plus ".txt"), sorted, each once. False with `error` when
// the folder cannot be read.
bool HistoryMonitors(const std::string& folder, std::vector<std::string>& logNames, std::string& error);

// The files of the monitor whose log is `logName` in `folder` (none when it has neither log
// nor history).
MonitorHistory HistoryOf(const std::string& folder, const std::string& logName);

// One read-out as WalkHistory reports it.
struct HistoryStep {
  const HistoryFile& file;
  const ReadoutRecord& record;
  bool first;                                 // the first log of the history: nothing to compare with
  std::vector<RecordDifference> differences;  // against the log before it
  std::vector<RecordDifference> noValue;      // rows not compared: no value on one side
  // This log or the one before holds no identity (a monitor whose identity was not read; all
  // such logs have one name): they may be of different monitors and are not compared.
  bool notCompared = false;
};

// Reads the files of `history` oldest first, one at a time, and reports each log with what
// changed since the log before it (holding two records at a time, however long the history).
// A file that is not a log goes to `passedOver` with the parser's message, and the log after it
// is compared with the last log before it.
void WalkHistory(const MonitorHistory& history, const std::function<void(const HistoryStep&)>& onReadout,
                 const std::function<void(const std::string&)>& passedOver);

// The time in ISO 8601, UTC: "2026-12-15T13:56:07Z".
std::string UtcTimeText(int64_t utcSeconds);

// When the monitor of the log `logName` in `folder` was read out before its present log (the
// newest log kept in its history), and what changed since then in `now` (a log kept that is
// no log is passed over). For the set's report and window, after the set stored its logs.
// Nothing is found for a `now` without identity: its history is that of any unidentified monitor.
struct PreviousReadout {
  bool found = false;  // history holds a log
  int64_t utcSeconds = 0;
  std::vector<RecordDifference> differences;  // from that read-out to `now`
  std::vector<RecordDifference> noValue;      // rows not compared: no value on one side
};
PreviousReadout PreviousReadoutOf(const std::string& folder, const std::string& logName, const ReadoutRecord& now);
