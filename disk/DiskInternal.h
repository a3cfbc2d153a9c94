#pragma once

// Shared by the files of disk/; not for front ends. FileReplacement.cpp holds the save's steps
// in their order; the platform files (FileReplacementPosix.cpp, FileReplacementWin32.cpp) hold
// only the calls below.

#include <cstdint>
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
// Keeps the file at `source` in the history folder of `path` (see SaveOptions), on the disk
// before it returns; `source` is `path` itself, except for a finished log taken from elsewhere
// in the same file system. True when it is kept, or when there is no file; `kept` then names the
// kept file ("" for none), for the caller to remove should the replacement fail.
bool KeepInHistory(const std::string& source, const std::string& path, std::string& kept, std::string& error);
// The platform's text for a file that is not there.
std::string NoSuchFileText();
// Moves `from` over `to` and flushes the move to the disk.
bool MoveOver(const std::string& from, const std::string& to, std::string& error);
// The platform's text for a refused write ("Permission denied", "Access is denied").
std::string AccessDeniedText();

}  // namespace platform
