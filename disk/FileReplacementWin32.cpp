#include <windows.h>

#include "DiskInternal.h"
#include "FileReplacement.h"

namespace {

// True when the file is absent or not marked read-only; fopen refuses a read-only file on
// Windows, and so does the log.
bool MayReplace(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
  return (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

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

bool WriteAll(HANDLE file, const char* data, size_t left) {
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(file, data, static_cast<DWORD>(left), &written, nullptr) || written == 0) return false;
    data += written;
    left -= written;
  }
  return true;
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
    if (!WriteAll(target, buffer, n)) {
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

// Keeps the file at `source` in the history folder of `path` (see SaveOptions) as a copy
// flushed to the disk; `source` is `path` itself, except for a log recovered from elsewhere.
// True when it is kept, or when there is no file; `kept` then names the kept file ("" for
// none), for the caller to remove should the replacement fail.
bool KeepInHistory(const std::string& source, const std::string& path, std::string& kept, std::string& error) {
  kept.clear();
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!GetFileAttributesExA(source.c_str(), GetFileExInfoStandard, &info)) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return true;
    error = ErrorText(code);
    return false;
  }
  std::string folder, name;
  SplitPath(path, folder, name);
  const std::string history = folder + "\\history";
  const std::string own = history + "\\" + HistoryFolderName(name);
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
  // FILETIME counts 100 ns steps since 1601.
  const uint64_t ticks =
      (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
  const int64_t seconds = static_cast<int64_t>(ticks / 10000000) - 11644473600LL;
  for (int sequence = 1; sequence <= kMaxHistorySequence; ++sequence) {
    const std::string candidate = own + "\\" + HistoryFileName(seconds, sequence);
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

// After a failed save: the history folders of `path` go again when the save left them empty.
void RemoveEmptyHistoryFolders(const std::string& path) {
  std::string folder, name;
  SplitPath(path, folder, name);
  RemoveDirectoryA((folder + "\\history\\" + HistoryFolderName(name)).c_str());
  RemoveDirectoryA((folder + "\\history").c_str());
}

// Keeps the earlier file when asked, then moves `from` over `to`.
bool KeepAndMove(const std::string& from, const std::string& to, const SaveOptions& options, std::string& error) {
  if (!MayReplace(to)) {
    error = ErrorText(ERROR_ACCESS_DENIED);
    return false;
  }
  std::string kept;
  if (options.keepHistory && !KeepInHistory(to, to, kept, error)) {
    RemoveEmptyHistoryFolders(to);
    return false;
  }
  if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = ErrorText(GetLastError());
    if (!kept.empty()) {
      DeleteFileA(kept.c_str());
      RemoveEmptyHistoryFolders(to);
    }
    return false;
  }
  return true;
}

}  // namespace

FileReplacement::~FileReplacement() { Discard(); }

bool FileReplacement::Begin() {
  if (!MayReplace(m_path)) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = NewTemporaryPath(m_path);
    const HANDLE file =
        CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      m_handle = reinterpret_cast<intptr_t>(file);
      m_temporaryPath = name;
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

bool FileReplacement::Write(const std::string& text) {
  const bool written = text.empty() || (m_handle != -1 && WriteAll(AsHandle(m_handle), text.data(), text.size()));
  if (!written) m_failed = true;
  return written;
}

bool FileReplacement::Commit() {
  if (m_handle == -1) return false;
  bool done = !m_failed && FlushFileBuffers(AsHandle(m_handle));
  done = CloseHandle(AsHandle(m_handle)) && done;
  m_handle = -1;
  std::string error;
  done = done && KeepAndMove(m_temporaryPath, m_path, m_options, error);
  if (!done) {
    Discard();
    return false;
  }
  m_temporaryPath.clear();
  return true;
}

void FileReplacement::Discard() {
  if (m_handle != -1) CloseHandle(AsHandle(m_handle));
  m_handle = -1;
  if (!m_temporaryPath.empty()) DeleteFileA(m_temporaryPath.c_str());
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
  if (moved && keptPath.empty()) {
    text = ErrorText(ERROR_FILE_NOT_FOUND);
    moved = false;
  }
  if (!moved) RemoveEmptyHistoryFolders(to);
  // Should the delete fail, the file is in two places: a copy too many, nothing lost.
  if (moved) DeleteFileA(from.c_str());
  if (kept != nullptr) *kept = keptPath;
  if (error != nullptr) *error = text;
  return moved;
}
