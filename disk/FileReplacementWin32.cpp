#include <windows.h>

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
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0 && m_handle != -1) {
    DWORD written = 0;
    if (!WriteFile(AsHandle(m_handle), data, static_cast<DWORD>(left), &written, nullptr) || written == 0) break;
    data += written;
    left -= written;
  }
  if (left > 0) m_failed = true;
  return left == 0;
}

bool FileReplacement::Commit() {
  if (m_handle == -1) return false;
  bool done = !m_failed && FlushFileBuffers(AsHandle(m_handle));
  done = CloseHandle(AsHandle(m_handle)) && done;
  m_handle = -1;
  done = done && MayReplace(m_path) &&
         MoveFileExA(m_temporaryPath.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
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
