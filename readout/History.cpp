/*
 * Finds a monitor's saved logs in the log folder and its history folder, puts them in time order
 * and compares read-outs. HistoryMonitors gives the names that HistoryOf takes; HistoryOf lists
 * the files without parsing them, and WalkHistory and PreviousReadoutOf then read them one at a
 * time. A file that does not fit is passed over and the rest still count. Entries found in the
 * folders are used only if they are regular files or directories themselves, not symbolic links.
 */
#include "History.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "ConfigurationLog.h"
#include "FileReplacement.h"

namespace fs = std::filesystem;

namespace {

// The entry's own type: a symbolic link is not followed, whatever it points to.
fs::file_type OwnType(const fs::path& path) {
  // With an error code the call does not throw; a missing or unreadable entry gets a type that is
  // neither regular nor directory, so callers need no check of their own.
  std::error_code ec;
  return fs::symlink_status(path, ec).type();
}

// The modification time in seconds since 1970 (UTC); 0 when it cannot be read.
int64_t ModificationTime(const std::string& path) {
  int64_t seconds = 0;
  return FileModificationTime(path, seconds) ? seconds : 0;
}

// Parses the whole file, so a text that merely has a log's name or its first line does not count.
bool IsLog(const std::string& path) {
  ReadoutRecord record;
  std::string error;
  return ReadLogFile(path, record, error);
}

// Reads the log at `file`'s path when it is a regular file of its own.
bool ReadHistoryFile(const HistoryFile& file, ReadoutRecord& record, std::string& error) {
  // Checked again although HistoryOf did so, because the entry may have been replaced between
  // listing and reading.
  if (OwnType(file.path) != fs::file_type::regular) {
    error = file.path + ": not a regular file";
    return false;
  }
  return ReadLogFile(file.path, record, error);
}

}  // namespace

bool HistoryMonitors(const std::string& folder, std::vector<std::string>& logNames, std::string& error) {
  const fs::path root(LogFolderPath(folder));
  // A monitor with both a present log and a history folder is named once, and the names come out
  // sorted.
  std::set<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  if (ec) {
    error = root.string() + ": cannot be read (" + ec.message() + ")";
    return false;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (HasLogFileEnding(name) && OwnType(it->path()) == fs::file_type::regular && IsLog(LogFilePath(folder, name)))
      names.insert(name);
  }
  const fs::path history = HistoryRootPath(root.string(), '/');
  // No history folder is not an error: the present logs alone make up the result.
  if (OwnType(history) == fs::file_type::directory) {
    // The folder's name plus the log ending is the log's name, so a monitor whose present log is
    // gone is still listed through its history.
    for (fs::directory_iterator h(history, ec); !ec && h != fs::directory_iterator(); h.increment(ec))
      if (OwnType(h->path()) == fs::file_type::directory) names.insert(h->path().filename().string() + kLogFileEnding);
  }
  if (ec) {
    error = root.string() + ": cannot be read (" + ec.message() + ")";
    return false;
  }
  logNames.assign(names.begin(), names.end());
  return true;
}

MonitorHistory HistoryOf(const std::string& folder, const std::string& logName) {
  MonitorHistory history;
  history.logName = logName;
  const std::string root = LogFolderPath(folder);
  const std::string own = HistoryFolderPath(root, logName, '/');
  // The root is checked as well because the check of `own` covers only the last part of the path:
  // a link in place of the root would be followed.
  if (OwnType(HistoryRootPath(root, '/')) == fs::file_type::directory && OwnType(own) == fs::file_type::directory) {
    std::error_code ec;
    for (fs::directory_iterator it(own, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::string path = own;
      path.append("/").append(name);
      HistoryFile file{path, 0, 1, false};
      if (!name.empty() && name[0] == '.') continue;  // a temporary file of a save that did not end
      if (!ParseHistoryFileName(name, file.utcSeconds, file.sequence))
        history.passedOver.push_back(path + ": not a read-out of the history (a name a save does not give)");
      else if (OwnType(path) != fs::file_type::regular)
        history.passedOver.push_back(path + ": not a regular file");
      else
        history.files.push_back(file);
    }
    std::sort(history.passedOver.begin(), history.passedOver.end());
    // A directory is listed in no particular order. Saves of the same second are told apart by
    // sequence: (100, 1), (100, 2), (101, 1).
    std::sort(history.files.begin(), history.files.end(), [](const HistoryFile& a, const HistoryFile& b) {
      return a.utcSeconds != b.utcSeconds ? a.utcSeconds < b.utcSeconds : a.sequence < b.sequence;
    });
  }
  // Added after the sort, so the present log is last even if its modification time is older than a
  // history file's, as copying can make it. A log that does not exist is not reported as passed
  // over.
  const std::string log = LogFilePath(folder, logName);
  const fs::file_type type = OwnType(log);
  if (type == fs::file_type::regular)
    history.files.push_back({log, ModificationTime(log), 1, true});
  else if (type != fs::file_type::not_found && type != fs::file_type::none)
    history.passedOver.push_back(log + ": not a regular file");
  return history;
}

void WalkHistory(const MonitorHistory& history, const std::function<void(const HistoryStep&)>& onReadout,
                 const std::function<void(const std::string&)>& passedOver) {
  // Two records take turns as current and previous, so a long history needs no more memory than a
  // short one. With files A, B and C, A goes to slot 0, B to slot 1, and C replaces A.
  ReadoutRecord records[2];
  bool havePrevious = false;
  int current = 0;
  for (const HistoryFile& file : history.files) {
    ReadoutRecord& record = records[current];
    record = ReadoutRecord();
    std::string error;
    // `current` stays as it is here, so the next file reuses this slot and is compared with the
    // last one that could be read: if B fails, C is compared with A.
    if (!ReadHistoryFile(file, record, error)) {
      passedOver(error);
      continue;
    }
    const ReadoutRecord& previous = records[1 - current];
    HistoryStep step{file, record, !havePrevious, {}, {}, false};
    // A read-out without identity cannot be matched to a monitor. It still becomes the previous
    // one, so the read-out after it is not compared either.
    step.notCompared = havePrevious && (!previous.IdentityRead() || !record.IdentityRead());
    if (havePrevious && !step.notCompared) {
      step.differences = CompareRecords(previous, record);
      step.noValue = RowsWithoutValueIn(previous, record);
    }
    onReadout(step);
    havePrevious = true;
    current = 1 - current;
  }
}

std::string UtcTimeText(int64_t utcSeconds) { return UtcText(utcSeconds, ":"); }

// Searches from the newest history file back and compares `now` with the first that can be read;
// those that cannot are skipped without a message. `found` stays false when there is none or `now`
// has no identity.
PreviousReadout PreviousReadoutOf(const std::string& folder, const std::string& logName, const ReadoutRecord& now) {
  PreviousReadout previous;
  if (!now.IdentityRead()) return previous;
  const MonitorHistory history = HistoryOf(folder, logName);
  for (auto it = history.files.rbegin(); it != history.files.rend(); ++it) {
    // The present log ends the list, so it comes up first in this backward walk and must be
    // stepped over to reach the history.
    if (it->present) continue;
    ReadoutRecord record;
    std::string error;
    if (!ReadHistoryFile(*it, record, error)) continue;
    previous.found = true;
    previous.utcSeconds = it->utcSeconds;
    previous.differences = CompareRecords(record, now);
    previous.noValue = RowsWithoutValueIn(record, now);
    break;
  }
  return previous;
}
