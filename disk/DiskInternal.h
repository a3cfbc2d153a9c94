#pragma once

// Shared by the files of disk/; not for front ends. FileReplacement.cpp holds the save's steps
// in their order; the platform files (FileReplacementPosix.cpp, FileReplacementWin32.cpp) hold
// only the calls below.

#include <cstdint>
#include <memory>
#include <string>

// `path` with ".tmp-" and six random characters appended.
std::string NewTemporaryPath(const std::string& path);

// The folder part and the name part of a path ("a/b.txt" -> "a", "b.txt"; "b.txt" -> ".").
void SplitPath(const std::string& path, std::string& folder, std::string& name);

// Where the file at `path` is kept (HistoryRootPath, HistoryFolderPath), joined with the
// platform's separator.
std::string HistoryRootOf(const std::string& path);
std::string HistoryFolderOf(const std::string& path);

// The number of kept files of one second that a save tries before it gives up.
constexpr int kMaxHistorySequence = 1000;

// ---- Platform calls ----

namespace platform {

// The separator the platform's paths are joined with.
extern const char kPathSeparator;

// An open file: a file descriptor or a HANDLE; kNoFile when there is none.
using FileHandle = intptr_t;
constexpr FileHandle kNoFile = -1;

// True when the file is absent or this user may replace it.
bool MayReplace(const std::string& path);
// Creates `path` for writing; kNoFile when it cannot, `exists` saying whether a file of that
// name was the reason.
FileHandle CreateNewFile(const std::string& path, bool& exists);
// Writes all `size` bytes; false when not every byte went.
bool WriteAll(FileHandle file, const char* data, size_t size);
// Flushes the file to the disk.
bool FlushFile(FileHandle file);
// Closes the file; false when the close failed.
bool CloseFile(FileHandle file);
void RemoveFile(const std::string& path);
// Removes the folder at `path` when it is empty.
void RemoveEmptyFolder(const std::string& path);

// Whether a file is there, for keeping it in history.
enum class FileState { Present, Absent, Failed };
// The modification time of the file at `path` itself (a link is not followed) in seconds since
// 1970, UTC; Failed with `error` when it cannot be read.
FileState OwnModificationTime(const std::string& path, int64_t& utcSeconds, std::string& error);

// The history folder of the file at `path`, opened for keeping `source` in it (see SaveOptions):
// "<folder>/history" and the file's own folder in it, made where absent. A link or anything but
// a folder on the way is refused, so history never leads out of the log folder. FileReplacement.cpp
// holds the steps of keeping a file (which name to try, when to give up); the platform files,
// how each step is done.
class HistoryFolder {
 public:
  enum class Placing { Placed, NameTaken, Failed };

  // IsOpen says whether the folders could be opened; `error` says why not.
  HistoryFolder(const std::string& source, const std::string& path, std::string& error);
  // Removes a copy of `source` that was made but not placed.
  ~HistoryFolder();
  HistoryFolder(const HistoryFolder&) = delete;
  HistoryFolder& operator=(const HistoryFolder&) = delete;

  bool IsOpen() const;
  // Places `source` in the folder under `name` unless something stands there already (never
  // replacing it): a hard link where the file system has them, otherwise a copy with its
  // modification time, made once and moved under each name tried.
  Placing Place(const std::string& name, std::string& error);
  // Brings the entry `name` that Place made, and the entries of folders made for it, to the disk
  // before the file is replaced; on failure `name` is removed again.
  bool Flush(const std::string& name, std::string& error);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};
// The platform's text for a file that is not there.
std::string NoSuchFileText();
// Moves `from` over `to` and flushes the move to the disk.
bool MoveOver(const std::string& from, const std::string& to, std::string& error);
// The platform's text for a refused write ("Permission denied", "Access is denied").
std::string AccessDeniedText();

}  // namespace platform
