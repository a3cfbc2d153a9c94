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

FileState OwnModificationTime(const std::string& path, int64_t& utcSeconds, std::string& error) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info)) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return FileState::Absent;
    error = ErrorText(code);
    return FileState::Failed;
  }
  utcSeconds = UnixSeconds(info.ftLastWriteTime);
  return FileState::Present;
}

// A kept file is a copy flushed to the disk, claimed under its name by a move that replaces
// nothing.
struct HistoryFolder::State {
  std::string source;
  std::string own;  // the file's own history folder
  bool open = false;
  std::string temporary;  // the copy, until a name is claimed for it
};

HistoryFolder::HistoryFolder(const std::string& source, const std::string& path, std::string& error)
    : m_state(std::make_unique<State>()) {
  State& s = *m_state;
  s.source = source;
  s.own = HistoryFolderOf(path);
  s.open = MakeFolder(HistoryRootOf(path)) && MakeFolder(s.own);
  if (!s.open) error = "history folder: " + ErrorText(GetLastError());
}

HistoryFolder::~HistoryFolder() {
  if (!m_state->temporary.empty()) DeleteFileA(m_state->temporary.c_str());
}

bool HistoryFolder::IsOpen() const { return m_state->open; }

HistoryFolder::Placing HistoryFolder::Place(const std::string& name, std::string& error) {
  State& s = *m_state;
  if (s.temporary.empty()) {
    DWORD code = 0;
    s.temporary = CopyToTemporary(s.source, s.own, code);
    if (s.temporary.empty()) {
      error = "history copy: " + ErrorText(code);
      return Placing::Failed;
    }
  }
  // Without MOVEFILE_REPLACE_EXISTING the move claims the name or fails: no kept file is lost.
  if (MoveFileExA(s.temporary.c_str(), (s.own + kPathSeparator + name).c_str(), MOVEFILE_WRITE_THROUGH)) {
    s.temporary.clear();
    return Placing::Placed;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return Placing::NameTaken;
  error = "history: " + ErrorText(code);
  return Placing::Failed;
}

// The move was written through: the kept file and its entry are on the disk.
bool HistoryFolder::Flush(const std::string& /*name*/, std::string& /*error*/) { return true; }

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

std::string NoSuchFileText() { return ErrorText(ERROR_FILE_NOT_FOUND); }

}  // namespace platform

bool FileModificationTime(const std::string& path, int64_t& utcSeconds) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info)) return false;
  utcSeconds = UnixSeconds(info.ftLastWriteTime);
  return true;
}
