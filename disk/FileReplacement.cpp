/*
 * Replaces a file so that the old content stands until the new one is complete. Begin creates a
 * temporary file beside the target, Write fills it, and Commit flushes, closes and moves it over
 * the target; Discard, which the destructor runs too, removes what was not committed. Commit and
 * MoveIntoPlace share KeepAndMove, which first keeps the earlier file in history when the options
 * ask for it. Kept files are named by their UTC modification time, and the calendar arithmetic
 * here writes and reads those names.
 */
#include "FileReplacement.h"

#include <cstdio>
#include <random>

#include "DiskInternal.h"

using namespace platform;

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's civil date
// algorithms); gmtime and timegm differ by platform and are not thread safe everywhere.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end: January and February belong
  // to the year before.
  y -= m <= 2;
  // An era is 400 years, or 146097 days. Taking off 399 first makes the division round down for
  // negative years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the distance from 0000-03-01 to 1970-01-01. That date has era 4, yoe 369 and doy
  // 306, so 584388 + 135080 - 719468 gives 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Leap days are taken out before the division by 365; otherwise the last days of an era would
  // spill into a later year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months run from March as 0 to February as 11: doy 306 gives mp 10, which becomes January 1.
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

constexpr int64_t kLastSecond = 253402300799;  // 9999-12-31T23:59:59Z

// Reads exactly `count` digits at `at`.
bool Digits(const std::string& s, size_t at, size_t count, int64_t& value) {
  if (at + count > s.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

// Keeps the file at `source` in the history folder of `path` (see SaveOptions), on the disk
// before it returns, under its modification time and the first sequence number free; `source`
// is `path` itself, except for a finished log taken from elsewhere in the same file system. True
// when it is kept, or when there is no file; `kept` then names the kept file ("" for none), for
// the caller to remove should the replacement fail.
bool KeepInHistory(const std::string& source, const std::string& path, std::string& kept, std::string& error) {
  kept.clear();
  int64_t seconds = 0;
  const FileState state = OwnModificationTime(source, seconds, error);
  // An absent file is a success with `kept` empty, so a first save has nothing to keep and goes
  // on.
  if (state != FileState::Present) return state == FileState::Absent;
  HistoryFolder folder(source, path, error);
  if (!folder.IsOpen()) return false;
  for (int sequence = 1; sequence <= kMaxHistorySequence; ++sequence) {
    const std::string name = HistoryFileName(seconds, sequence);
    const HistoryFolder::Placing placing = folder.Place(name, error);
    // Another file with the same second holds this name, so the next sequence number is tried.
    // Other failures end the loop at once.
    if (placing == HistoryFolder::Placing::NameTaken) continue;
    if (placing == HistoryFolder::Placing::Failed || !folder.Flush(name, error)) return false;
    kept = HistoryFolderOf(path) + kPathSeparator + name;
    return true;
  }
  error = "history: no free name";
  return false;
}

// After a failed save: the history folders of `path` go again when the save left them empty.
void RemoveEmptyHistoryFolders(const std::string& path) {
  RemoveEmptyFolder(HistoryFolderOf(path));
  RemoveEmptyFolder(HistoryRootOf(path));
}

// Keeps the earlier file when asked, then moves `from` over `to`; a kept file goes again when
// the move fails.
bool KeepAndMove(const std::string& from, const std::string& to, const SaveOptions& options, std::string& error) {
  // Checked before history is touched, so a refused save leaves nothing behind there.
  if (!MayReplace(to)) {
    error = AccessDeniedText();
    return false;
  }
  std::string kept;
  if (options.keepHistory && !KeepInHistory(to, to, kept, error)) {
    RemoveEmptyHistoryFolders(to);
    return false;
  }
  if (!MoveOver(from, to, error)) {
    // The file at `to` still stands, so its history entry would be a duplicate of it.
    if (!kept.empty()) {
      RemoveFile(kept);
      RemoveEmptyHistoryFolders(to);
    }
    return false;
  }
  return true;
}

}  // namespace

FileReplacement::~FileReplacement() { Discard(); }

// The temporary file lies in the target's own folder, so the later move stays within one folder.
// Only a name already taken is worth another random name; any other failure would meet the next
// attempt too.
bool FileReplacement::Begin() {
  if (!MayReplace(m_path)) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = NewTemporaryPath(m_path);
    bool exists = false;
    const FileHandle file = CreateNewFile(name, exists);
    if (file != kNoFile) {
      m_handle = file;
      m_temporaryPath = name;
      return true;
    }
    if (!exists) return false;
  }
  return false;
}

bool FileReplacement::Write(const std::string& text) {
  const bool written = text.empty() || (m_handle != kNoFile && WriteAll(m_handle, text.data(), text.size()));
  // Remembered so that Commit refuses a file with a gap, even if the caller ignored this result.
  if (!written) m_failed = true;
  return written;
}

bool FileReplacement::Commit() {
  if (m_handle == kNoFile) return false;
  bool done = !m_failed && FlushFile(m_handle);
  // CloseFile stands on the left so that it runs even after a failed write or flush. The handle is
  // then dropped, which keeps Discard from closing it again.
  done = CloseFile(m_handle) && done;
  m_handle = kNoFile;
  std::string error;
  done = done && KeepAndMove(m_temporaryPath, m_path, m_options, error);
  if (!done) {
    Discard();
    return false;
  }
  // The temporary name no longer belongs to this object, so the destructor must not remove a file
  // there.
  m_temporaryPath.clear();
  return true;
}

// Clears both members, so a repeated call does nothing.
void FileReplacement::Discard() {
  if (m_handle != kNoFile) CloseFile(m_handle);
  m_handle = kNoFile;
  if (!m_temporaryPath.empty()) RemoveFile(m_temporaryPath);
  m_temporaryPath.clear();
}

bool MoveIntoPlace(const std::string& from, const std::string& to, const SaveOptions& options, std::string* error) {
  std::string text;
  const bool moved = KeepAndMove(from, to, options, text);
  if (error != nullptr) *error = text;
  return moved;
}

bool MoveIntoHistory(const std::string& from, const std::string& to, std::string* kept, std::string* error) {
  std::string keptPath, text;
  bool moved = KeepInHistory(from, to, keptPath, text);
  // KeepInHistory takes an absent file as success, but here there was a file to move, so it
  // becomes an error.
  if (moved && keptPath.empty()) {
    text = NoSuchFileText();
    moved = false;
  }
  if (!moved) RemoveEmptyHistoryFolders(to);
  // Should the removal fail, the file is in two places: a copy too many, nothing lost.
  if (moved) RemoveFile(from);
  if (kept != nullptr) *kept = keptPath;
  if (error != nullptr) *error = text;
  return moved;
}

std::string NewTemporaryPath(const std::string& path) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  // The bounds are inclusive and sizeof counts the closing zero: 63 - 2 gives 61, the index of the
  // last of 62 characters.
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  std::string name = path + ".tmp-";
  for (int i = 0; i < 6; ++i) name += kChars[pick(device)];
  return name;
}

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const size_t slash = path.find_last_of("/\\");
  // A slash at the very start is itself the folder: "/b.txt" gives "/" and "b.txt".
  folder = slash == std::string::npos ? "." : slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string HistoryRootPath(const std::string& folder, char separator) { return folder + separator + kHistoryFolder; }

std::string HistoryFolderPath(const std::string& folder, const std::string& fileName, char separator) {
  return HistoryRootPath(folder, separator) + separator + HistoryFolderName(fileName);
}

std::string HistoryRootOf(const std::string& path) {
  std::string folder, name;
  SplitPath(path, folder, name);
  return HistoryRootPath(folder, kPathSeparator);
}

std::string HistoryFolderOf(const std::string& path) {
  std::string folder, name;
  SplitPath(path, folder, name);
  return HistoryFolderPath(folder, name, kPathSeparator);
}

bool HasLogFileEnding(const std::string& name) {
  const size_t size = sizeof kLogFileEnding - 1;
  // The name must be longer than the ending, so stripping it never leaves an empty name.
  return name.size() > size && name.compare(name.size() - size, size, kLogFileEnding) == 0;
}

std::string WithoutLogFileEnding(const std::string& name) {
  return HasLogFileEnding(name) ? name.substr(0, name.size() - (sizeof kLogFileEnding - 1)) : name;
}

std::string HistoryFolderName(const std::string& fileName) { return WithoutLogFileEnding(fileName); }

std::string UtcText(int64_t utcSeconds, const char* timeSeparator) {
  // Clamping keeps the year at four digits, which ParseHistoryFileName relies on, and the
  // remainders below from going negative.
  if (utcSeconds < 0) utcSeconds = 0;
  if (utcSeconds > kLastSecond) utcSeconds = kLastSecond;
  int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CivilFromDays(utcSeconds / 86400, year, month, day);
  const int64_t second = utcSeconds % 86400;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d%s%02d%s%02dZ", static_cast<int>(year), month, day,
                static_cast<int>(second / 3600), timeSeparator, static_cast<int>(second / 60 % 60), timeSeparator,
                static_cast<int>(second % 60));
  return text;
}

std::string HistoryFileName(int64_t utcSeconds, int sequence) {
  std::string name = UtcText(utcSeconds, "");
  // The first file of a second carries no number; the next one ends in "_2" before the file
  // ending.
  if (sequence > 1) name += "_" + std::to_string(sequence);
  return name + kLogFileEnding;
}

bool ParseHistoryFileName(const std::string& name, int64_t& utcSeconds, int& sequence) {
  // 2026-12-15T135607Z[_N].txt
  int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The length is tested before the single characters are, so index 17 is there to read.
  if (!Digits(name, 0, 4, year) || name.size() < 18 || name[4] != '-' || !Digits(name, 5, 2, month) || name[7] != '-' ||
      !Digits(name, 8, 2, day) || name[10] != 'T' || !Digits(name, 11, 2, hour) || !Digits(name, 13, 2, minute) ||
      !Digits(name, 15, 2, second) || name[17] != 'Z')
    return false;
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return false;
  // The day has no upper limit yet. Converting to a day count and back shows it: 2026-02-30 comes
  // back as March 2 and is refused.
  const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  int64_t y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(days, y, m, d);
  if (y != year || m != month || d != day) return false;  // 2026-02-30 and the like
  if (days < 0) return false;                             // before 1970: no save names a file so
  size_t at = 18;
  sequence = 1;
  if (at < name.size() && name[at] == '_') {
    ++at;
    size_t end = at;
    while (end < name.size() && end - at < 6 && name[end] >= '0' && name[end] <= '9') ++end;
    int64_t n = 0;
    // "_1" and leading zeros are refused because HistoryFileName does not write them, so a time
    // and number have one spelling. Six digits at most fit an int; a seventh fails the ending test
    // below.
    if (end == at || name[at] == '0' || !Digits(name, at, end - at, n) || n < 2) return false;
    at = end;
    sequence = static_cast<int>(n);
  }
  if (name.compare(at, std::string::npos, kLogFileEnding) != 0) return false;
  utcSeconds = days * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}
