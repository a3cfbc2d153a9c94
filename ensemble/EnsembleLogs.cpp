/*
 * Holds a set's logs in a hidden, locked work folder until they are moved into the log folder, and
 * rescues logs that a killed run left in such a folder. Create clears old folders before it makes
 * its own, and Remove, also called by the destructor, deletes that one. The lock file inside each
 * folder tells a running set from a dead one. The free functions choose a log's name, move it into
 * place and look up the read-out before it.
 */
#include "EnsembleLogs.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>

#include "FileReplacement.h"
#include "History.h"
#include "LocalTime.h"
#include "Readout.h"
#include "RunLock.h"
#include "TextFormat.h"

namespace fs = std::filesystem;

// Used both to name new folders and to recognise old ones; after a change, folders left under the
// former prefix would no longer be found.
const char* const kEnsembleWorkFolderPrefix = ".veltrask-set-";

namespace {

constexpr const char* kLockName = "lock";

}  // namespace

// Constructor and destructor are defined here because the header only declares RunLock, and a
// unique_ptr needs the complete type to delete it.
EnsembleWorkFolder::EnsembleWorkFolder() = default;

EnsembleWorkFolder::~EnsembleWorkFolder() { Remove(); }

// Works in three steps: list the candidates, lock those no other run holds, then recover their
// logs and delete the folders that were fully emptied of them.
void EnsembleWorkFolder::ClearLeftovers(const std::string& folder) {
  std::error_code ec;
  std::vector<fs::path> found;
  // Paths are gathered first, so nothing is deleted from the directory while it is being iterated.
  // Type errors have a code of their own, so that one odd entry does not end the loop.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code typeError;
    if (name.compare(0, std::strlen(kEnsembleWorkFolderPrefix), kEnsembleWorkFolderPrefix) == 0 &&
        it->is_directory(typeError) && !it->is_symlink(typeError))
      found.push_back(it->path());
  }
  // Directory order is unspecified; sorting makes the reported order the same each time.
  std::sort(found.begin(), found.end());
  std::vector<fs::path> dead;
  // Held while their logs are recovered, so that two runs starting at once do not both do it.
  std::vector<std::unique_ptr<RunLock>> locks;
  for (const fs::path& leftover : found) {
    // A running set holds its lock until it ends; a killed one held it until it died.
    std::unique_ptr<RunLock> lock = RunLock::Take((leftover / kLockName).string());
    if (lock == nullptr) {
      m_inUse.push_back(leftover.filename().string());
      continue;
    }
    dead.push_back(leftover);
    locks.push_back(std::move(lock));
  }
  const std::vector<bool> recovered = RecoverLogs(folder, dead);
  for (size_t i = 0; i < dead.size(); ++i) {
    // The lock file lies inside the folder, so the lock is released before the deletion. It is
    // released for a folder that stays as well, so that a later run can try again.
    locks[i].reset();
    if (!recovered[i]) continue;
    fs::remove_all(dead[i], ec);
    m_removed.push_back(dead[i].filename().string());
  }
}

// Returns one flag for each leftover, in the same order. A flag starts true and falls when a
// folder could not be listed or a log could not be moved, so a folder without logs counts as done
// and is removed.
std::vector<bool> EnsembleWorkFolder::RecoverLogs(const std::string& folder, const std::vector<fs::path>& leftovers) {
  struct Found {
    fs::path path;
    size_t leftover;
    fs::file_time_type written;
  };
  std::vector<Found> logs;
  std::vector<bool> whole(leftovers.size(), true);
  std::error_code ec;
  for (size_t i = 0; i < leftovers.size(); ++i) {
    // Logs lie two levels down, as in "1/NAME.txt"; the lock file beside the numbered folders is
    // no directory and is passed over.
    for (fs::directory_iterator member(leftovers[i], ec), end; !ec && member != end; member.increment(ec)) {
      std::error_code typeError;
      if (!member->is_directory(typeError) || member->is_symlink(typeError)) continue;
      std::error_code listError;
      for (fs::directory_iterator it(member->path(), listError), last; !listError && it != last;
           it.increment(listError)) {
        const std::string name = it->path().filename().string();
        // A save's temporary ends in ".tmp-XXXXXX": only the log it became is whole.
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError) || !HasLogFileEnding(name)) continue;
        const fs::file_time_type written = it->last_write_time(typeError);
        if (!typeError) logs.push_back({it->path(), i, written});
      }
      // A folder that could not be read through may hold logs still.
      if (listError) whole[i] = false;
    }
    if (ec) whole[i] = false;
    ec.clear();
  }
  // Oldest first: of several logs of one name the newest ends up in place, the others in history.
  std::stable_sort(logs.begin(), logs.end(), [](const Found& a, const Found& b) { return a.written < b.written; });
  const fs::path base = LogFolderPath(folder);
  for (const Found& log : logs) {
    RecoveredLog r;
    r.leftover = leftovers[log.leftover].filename().string();
    r.member = log.path.parent_path().filename().string();
    r.name = log.path.filename().string();
    const fs::path to = base / r.name;
    std::error_code timeError;
    const fs::file_time_type present = fs::last_write_time(to, timeError);
    std::string error;
    // No file of that name sets timeError, and the log is simply moved in. A log of 09:00 against
    // a present one of 10:00, or of 09:00 too, goes to history; against one of 08:00 it takes the
    // place.
    if (!timeError && present >= log.written) {
      r.why = "the log of that name is as new or newer";
    } else if (MoveIntoPlace(log.path.string(), to.string(), SaveOptions{true}, &error)) {
      m_recovered.push_back(r);
      continue;
    } else {
      // One this user may not replace, say: history keeps it all the same.
      r.why = "it could not replace the log of that name: " + error;
    }
    std::string kept;
    if (MoveIntoHistory(log.path.string(), to.string(), &kept, &error)) {
      r.history = fs::path(kept).lexically_relative(base).generic_string();
    } else {
      r.error = error;
      // The reason for going into history no longer applies, as the log did not get there; the
      // cleared flag keeps the folder that still holds it.
      r.why.clear();
      whole[log.leftover] = false;
    }
    m_recovered.push_back(r);
  }
  return whole;
}

// The error is tested first, then history; with both empty the log went into its own place.
std::string RecoveryText(const RecoveredLog& log) {
  const std::string from = " from " + log.leftover + ", left by a set that was killed";
  if (!log.error.empty())
    return "could not recover " + log.name + from + ": " + log.error + "; it stays in " + log.leftover + "/" +
           log.member;
  if (!log.history.empty()) return "recovered " + log.name + from + ", into " + log.history + ": " + log.why;
  return "recovered " + log.name + from;
}

bool EnsembleWorkFolder::Create(const std::string& folder, size_t members) {
  const fs::path base = LogFolderPath(folder);
  ClearLeftovers(base.string());
  std::random_device random;
  std::error_code ec;
  // Each attempt draws a new number: 0xdead gives the ending "0000dead". A name that exists, a
  // failed creation and a lost lock all lead to the next attempt, and after 20 the path is still
  // empty and Create fails.
  for (int attempt = 0; attempt < 20 && m_path.empty(); ++attempt) {
    const fs::path candidate = base / StringPrintf("%s%08x", kEnsembleWorkFolderPrefix, random());
    if (!fs::create_directory(candidate, ec)) continue;
    // Another run clearing leftovers may take a new folder's lock first; it then removes the
    // folder, and this run tries another name.
    m_lock = RunLock::Take((candidate / kLockName).string());
    if (m_lock) m_path = candidate.string();
  }
  // Stops at the first folder that cannot be made; Remove then takes away what was already there.
  for (size_t i = 0; i < members && !m_path.empty() && !ec; ++i) fs::create_directory(MemberFolder(i), ec);
  if (m_path.empty() || ec) {
    Remove();
    return false;
  }
  return true;
}

// Clearing the path makes a second call do nothing, so the destructor may follow an explicit call.
// A deletion error is ignored: with its lock released, what remains is a leftover to the next run.
void EnsembleWorkFolder::Remove() {
  if (m_path.empty()) return;
  m_lock.reset();
  std::error_code ec;
  fs::remove_all(m_path, ec);
  m_path.clear();
}

// Folders count from 1, so member 0 has "1". Ask before Remove: with an empty path the result
// would be relative to the current directory.
std::string EnsembleWorkFolder::MemberFolder(size_t i) const {
  return (fs::path(m_path) / std::to_string(i + 1)).string();
}

// "a/b.txt" fails because its last part is only "b.txt"; "." and ".." equal their own last part
// and need tests of their own.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && fs::path(name).filename().string() == name && name != "." && name != "..";
}

std::string DistinctLogName(const std::string& name, const std::string& monitorName,
                            const std::set<std::string>& taken) {
  const std::string tag = SafeFileName(monitorName);
  const std::string stem = WithoutLogFileEnding(name);
  std::string candidate = stem + " (" + tag + ")" + kLogFileEnding;
  // Compares with this run's names only, not with files on the disk, so a later run can arrive at
  // the same name again.
  for (int n = 2; taken.count(candidate) != 0; ++n)
    candidate = stem + StringPrintf(" (%s %d)", tag.c_str(), n) + kLogFileEnding;
  return candidate;
}

bool PlaceLog(const std::string& from, const std::string& to, bool keepHistory) {
  SaveOptions options;
  options.keepHistory = keepHistory;
  return MoveIntoPlace(from, to, options, nullptr);
}

// Where history holds no earlier log, the result keeps its defaults: not found, no time and no
// differences.
EarlierReadout EarlierReadoutOf(const std::string& folder, const std::string& logName, const ReadoutRecord& now) {
  const PreviousReadout previous = PreviousReadoutOf(LogFolderPath(folder), logName, now);
  EarlierReadout earlier;
  if (!previous.found) return earlier;
  earlier.found = true;
  earlier.time = LocalTimeText(static_cast<std::time_t>(previous.utcSeconds));
  earlier.differences = previous.differences;
  earlier.noValue = previous.noValue;
  return earlier;
}
