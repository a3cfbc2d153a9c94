#pragma once

#include <cstdint>
#include <string>
#include <utility>

// How a file that is about to be replaced is treated.
struct SaveOptions {
  // Keep whatever stands under the file's name before it is replaced, log or not, in
  // "<folder>/history/<name without .txt>/" under the name HistoryFileName gives its modification
  // time (a hard link where the file system has them, otherwise a copy flushed to the disk).
  // The kept file is on the disk before the replacement; a step that fails removes it again.
  bool keepHistory = false;
};

// A file that is replaced whole or not at all. The new content goes to a temporary file in the
// same folder, named after the file with ".tmp-" and six random characters behind it (a name
// that no log file has, as logs end in ".txt"), is flushed to the disk and only then moved over
// the file. A failure at any step, or a process killed on the way, leaves the file as it was
// (with or without its copy in history); only a killed process can leave a temporary file
// behind. One file per platform implements it.
class FileReplacement {
 public:
  explicit FileReplacement(std::string path, SaveOptions options = {}) : m_path(std::move(path)), m_options(options) {}
  // A temporary file that was not moved into place is closed and removed.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Creates the temporary file. False when an existing file of the name may not be written by
  // this user (it is refused, not replaced) or the temporary file cannot be created.
  bool Begin();
  // Appends to the temporary file; false when not every byte went. A failed write makes the
  // replacement fail.
  bool Write(const std::string& text);
  // Flushes the temporary file to the disk, closes it, checks again that the file may be
  // written, keeps the earlier file in history when asked, moves the temporary over the file and
  // flushes the folder. True only when every write and each of these steps succeeded; otherwise
  // the temporary file is removed and the file is untouched.
  bool Commit();

  const std::string& TemporaryPath() const { return m_temporaryPath; }

 private:
  void Discard();

  std::string m_path;
  SaveOptions m_options;
  std::string m_temporaryPath;
  intptr_t m_handle = -1;  // file descriptor or HANDLE of the temporary file; -1 when closed
  bool m_failed = false;
};

// Moves the finished file `from` (written and flushed to the disk by the caller, in a folder of
// the same file system as `to`) over `to`, with the checks of FileReplacement: an existing `to`
// this user may not write is refused and nothing is moved or kept. Keeps the earlier `to` in
// history when asked, then flushes the folder of `to`. False with `error` (when given) saying
// why; `from` then stays where it was and `to` is untouched.
bool MoveIntoPlace(const std::string& from, const std::string& to, const SaveOptions& options, std::string* error);

// The modification time of the file at `path` (a link followed) in seconds since 1970, UTC;
// false when it cannot be read.
bool FileModificationTime(const std::string& path, int64_t& utcSeconds);

// Keeps the finished file `from` (in a folder of the same file system as `to`) in the history of
// `to`, as a save keeps the earlier `to`: under its own modification time, on the disk; then
// removes `from`. `to` is not touched. For a log that is older than the log now under its name.
// False with `error` (when given) saying why; `from` then stays. `kept` gets the kept file's path.
bool MoveIntoHistory(const std::string& from, const std::string& to, std::string* kept, std::string* error);

// ---- Names in history (shared by the saves and the history reader) ----

// What every log file's name ends in; a kept file ends in it too, and a history folder is named
// by its log without it.
constexpr const char kLogFileEnding[] = ".txt";

// Whether `name` ends in kLogFileEnding after a name of at least one character.
bool HasLogFileEnding(const std::string& name);
// `name` without a final kLogFileEnding ("Orv L50 123456.txt" -> "Orv L50 123456").
std::string WithoutLogFileEnding(const std::string& name);

// The folder beside the logs that holds their history.
constexpr const char kHistoryFolder[] = "history";

// The folder a file's history goes in, inside its folder's "history": WithoutLogFileEnding.
std::string HistoryFolderName(const std::string& fileName);

// Where the files of `folder` are kept: "<folder>/history", and in it the history folder of the
// file `fileName` ("<folder>/history/<name without .txt>"), joined with `separator`. The one
// rule for these paths: saves join with the platform's separator, the history reader with '/'.
std::string HistoryRootPath(const std::string& folder, char separator);
std::string HistoryFolderPath(const std::string& folder, const std::string& fileName, char separator);

// A time in ISO 8601, UTC, with `timeSeparator` between hours, minutes and seconds:
// "2026-12-15T13:56:07Z" with ":", "2026-12-15T135607Z" with "". Times before 1970 or after
// 9999 are clamped.
std::string UtcText(int64_t utcSeconds, const char* timeSeparator);

// The name of a kept file: its modification time as UtcText without separators, sortable and
// valid on Windows; the second and later files of one second carry a number:
// "2026-12-15T135607Z.txt", "2026-12-15T135607Z_2.txt".
std::string HistoryFileName(int64_t utcSeconds, int sequence);

// The reverse of HistoryFileName; false for any name it does not give ("_1", leading zeros,
// times before 1970).
bool ParseHistoryFileName(const std::string& name, int64_t& utcSeconds, int& sequence);
