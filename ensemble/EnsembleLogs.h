#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ReadoutRecord.h"

class RunLock;

// When the monitor of the log `logName` in `folder` ("" for the current one) was read out
// before its present log (the newest log its history keeps), as the set's report and window
// show it, and what changed since then in `now`.
struct EarlierReadout {
  bool found = false;                         // its history holds a log
  std::string time;                           // "2026-12-14 09:30:00 +01:00"; "" where none was found
  std::vector<RecordDifference> differences;  // from that read-out to `now`
  std::vector<RecordDifference> noValue;      // rows not compared: no value on one side
};
EarlierReadout EarlierReadoutOf(const std::string& folder, const std::string& logName, const ReadoutRecord& now);

// A log that a read-out of a killed set had finished (its save is whole or absent, so every
// "*.txt" in a monitor's folder is whole), found by the next run in that log folder.
struct RecoveredLog {
  std::string leftover;  // the hidden folder it was in
  std::string member;    // the monitor's folder in that ("1")
  std::string name;      // its name
  // Where it went instead of its name, as a path in the log folder ("history/Orv L50 1/
  // 2026-12-15T135607Z.txt"), when the log now under its name is as new or newer; "" when it
  // was put in place (the log it replaced kept in history).
  std::string history;
  std::string why;  // why it went into history
  // Why it could not be recovered; it then stays where it was, and so does its hidden folder.
  std::string error;
};

// What a technician is told of a recovered log, on one line: "recovered Orv L50 1.txt from
// .veltrask-set-0000dead, left by a set that was killed", "..., into history/...: the log of
// that name is as new or newer", "could not recover ...: ERROR; it stays in
// .veltrask-set-0000dead/1".
std::string RecoveryText(const RecoveredLog& log);

// Where a set keeps each read-out's log until it is placed in the log folder: a hidden folder
// ".veltrask-set-XXXXXXXX" in the log folder, a numbered folder for each monitor inside it, and
// the run's lock file. Equal log names cannot overwrite each other there, and a stopped read-out
// leaves no part of a log in the log folder.
class EnsembleWorkFolder {
 public:
  EnsembleWorkFolder();
  // Removes the folder and everything in it.
  ~EnsembleWorkFolder();
  EnsembleWorkFolder(const EnsembleWorkFolder&) = delete;
  EnsembleWorkFolder& operator=(const EnsembleWorkFolder&) = delete;

  // Clears the hidden folders that killed runs left in `folder` (those no running set holds;
  // nothing else there is touched), then creates this run's with `members` monitor folders.
  // A finished log in a killed run's folder is recovered first, oldest first: put in its place
  // with the earlier file kept in history, or kept in history itself where the log under its
  // name is as new or newer; a folder whose logs could not all be recovered stays.
  // False when the folder cannot be written.
  bool Create(const std::string& folder, size_t members);
  void Remove();

  const std::string& Path() const { return m_path; }
  // The folder the read-out of monitor `i` (from 0) stores its log in.
  std::string MemberFolder(size_t i) const;
  // The names of the hidden folders Create removed, and of those it left to a set still running.
  const std::vector<std::string>& Removed() const { return m_removed; }
  const std::vector<std::string>& InUse() const { return m_inUse; }
  // The logs Create recovered from killed runs' folders, or tried to, in the order it did.
  const std::vector<RecoveredLog>& Recovered() const { return m_recovered; }

 private:
  void ClearLeftovers(const std::string& folder);
  // Recovers the finished logs in the killed runs' folders `leftovers`; false when one of a
  // folder could not be, which must then stay.
  std::vector<bool> RecoverLogs(const std::string& folder, const std::vector<std::filesystem::path>& leftovers);

  std::string m_path;
  std::unique_ptr<RunLock> m_lock;
  std::vector<std::string> m_removed;
  std::vector<std::string> m_inUse;
  std::vector<RecoveredLog> m_recovered;
};

// The prefix of a work folder's name.
extern const char* const kEnsembleWorkFolderPrefix;

// Whether a read-out's log name is a plain file name: no folder in it, not "." or "..".
bool IsPlainFileName(const std::string& name);

// A name for a log whose name an earlier monitor of the set already took: the name with the
// monitor's name behind it ("Unidentified 0 (COM5).txt"), numbered when that is taken too
// ("Unidentified 0 (COM5 2).txt"); characters no file name may hold become '_'.
std::string DistinctLogName(const std::string& name, const std::string& monitorName,
                            const std::set<std::string>& taken);

// Puts the finished log at `from` (the read-out flushed it to the disk) in its place `to`, as a
// single read-out stores its log: an earlier file there that this user may not write is refused
// and kept; with `keepHistory` the earlier file is kept in the folder's history; the folder is
// flushed after the move. False, with `to` as it was, when the log could not be stored. Every
// log of a set is placed through here.
bool PlaceLog(const std::string& from, const std::string& to, bool keepHistory);
