#include <windows.h>

#include "DiskInternal.h"
#include "FileReplacement.h"

namespace {

// The portable header keeps the handle as an integer.
HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }  // NOLINT(performance-no-int-to-ptr)

std::string ErrorText(DWORD code) {
  char text[256] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                 sizeof text, nullptr);
  std::string result(text, n);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.')) result.pop_back();
  return result.empty() ? "error " + std::to_string(code) : result;
}

bool WriteAllTo(HANDLE file, const char* data, size_t left) {
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(file, data, static_cast<DWORD>(left), &written, nullptr) || written == 0) return false;
    data += written;
    left -= written;
  }
  return true;
}

// FILETIME counts 100 ns steps since 1601.
int64_t UnixSeconds(const FILETIME& time) {
  const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return static_cast<int64_t>(ticks / 10000000) - 11644473600LL;
}

// Makes the folder when absent; a reparse point (a link) or a file is refused, so history never
// leads out of the log folder.
bool MakeFolder(const std::string& path) {
  if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Copies the file at `from` to a temporary file in `folder`, with its modification time,
// flushed to the disk; returns the temporary's path, "" on failure (nothing left behind).
std::string CopyToTemporary(const std::string& from, const std::string& folder, DWORD& error) {
  const HANDLE source = CreateFileA(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (source == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return "";
  }
  FILETIME written{};
  std::string temporary;
  HANDLE target = INVALID_HANDLE_VALUE;
  if (GetFileTime(source, nullptr, nullptr, &written)) {
    for (int attempt = 0; attempt < 100 && target == INVALID_HANDLE_VALUE; ++attempt) {
      temporary = NewTemporaryPath(folder + "\\");
      target = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (target == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
  }
  if (target == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    CloseHandle(source);
    return "";
  }
  bool done = true;
  char buffer[16384];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(source, buffer, sizeof buffer, &n, nullptr)) {
      done = false;
      break;
    }
    if (n == 0) break;
    if (!WriteAllTo(target, buffer, n)) {
      done = false;
      break;
    }
  }
  done = done && SetFileTime(target, nullptr, nullptr, &written) && FlushFileBuffers(target);
  if (!done) error = GetLastError();
  CloseHandle(source);
  done = CloseHandle(target) && done;
  if (!done) {
    DeleteFileA(temporary.c_str());
    return "";
  }
  return temporary;
}

}  // namespace

namespace platform {

const char kPathSeparator = '\\';

// A copy flushed to the disk, claimed under its name by a move that replaces nothing.
bool KeepInHistory(const std::string& source, const std::string& path, std::string& kept, std::string& error) {
  kept.clear();
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!GetFileAttributesExA(source.c_str(), GetFileExInfoStandard, &info)) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return true;
    error = ErrorText(code);
    return false;
  }
  const std::string history = HistoryRootOf(path);
  const std::string own = HistoryFolderOf(path);
  if (!MakeFolder(history) || !MakeFolder(own)) {
    error = "history folder: " + ErrorText(GetLastError());
    return false;
  }
  DWORD code = 0;
  const std::string temporary = CopyToTemporary(source, own, code);
  if (temporary.empty()) {
    error = "history copy: " + ErrorText(code);
    return false;
  }
  const int64_t seconds = UnixSeconds(info.ftLastWriteTime);
  for (int sequence = 1; sequence <= kMaxHistorySequence; ++sequence) {
    const std::string candidate = own + kPathSeparator + HistoryFileName(seconds, sequence);
    // Without MOVEFILE_REPLACE_EXISTING the move claims the name or fails: no kept file is lost.
    if (MoveFileExA(temporary.c_str(), candidate.c_str(), MOVEFILE_WRITE_THROUGH)) {
      kept = candidate;
      return true;
    }
    code = GetLastError();
    if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) break;
  }
  DeleteFileA(temporary.c_str());
  error = "history: " + ErrorText(code);
  return false;
}

// Absent or not marked read-only: fopen refuses a read-only file on Windows, and so does the log.
bool MayReplace(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
  return (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

FileHandle CreateNewFile(const std::string& path, bool& exists) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  exists = file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS;
  return file == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(file);
}

bool WriteAll(FileHandle file, const char* data, size_t size) { return WriteAllTo(AsHandle(file), data, size); }

bool FlushFile(FileHandle file) { return FlushFileBuffers(AsHandle(file)) != FALSE; }

bool CloseFile(FileHandle file) { return CloseHandle(AsHandle(file)) != FALSE; }

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

void RemoveEmptyFolder(const std::string& path) { RemoveDirectoryA(path.c_str()); }

bool MoveOver(const std::string& from, const std::string& to, std::string& error) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  error = ErrorText(GetLastError());
  return false;
}

std::string AccessDeniedText() { return ErrorText(ERROR_ACCESS_DENIED); }

}  // namespace platform

bool FileModificationTime(const std::string& path, int64_t& utcSeconds) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info)) return false;
  utcSeconds = UnixSeconds(info.ftLastWriteTime);
  return true;
}
