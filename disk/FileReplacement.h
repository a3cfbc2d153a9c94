#pragma once

#include <cstdint>
#include <string>
#include <utility>

// A file that is replaced whole or not at all. The new content goes to a temporary file in the
// same folder, named after the file with ".tmp-" and six random characters behind it (a name
// that no log file has, as logs end in ".txt"), is flushed to the disk and only then moved over
// the file. A failure at any step, or a process killed on the way, leaves the file as it was;
// only a killed process can leave a temporary file behind. One file per platform implements it.
class FileReplacement {
 public:
  explicit FileReplacement(std::string path) : m_path(std::move(path)) {}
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
  // written and moves the temporary over it. True only when every write and each of these steps
  // succeeded; otherwise the temporary file is removed and the file is untouched.
  bool Commit();

  const std::string& TemporaryPath() const { return m_temporaryPath; }

 private:
  // The file's path with ".tmp-" and six random characters appended.
  static std::string NewTemporaryPath(const std::string& path);
  void Discard();

  std::string m_path;
  std::string m_temporaryPath;
  intptr_t m_handle = -1;  // file descriptor or HANDLE of the temporary file; -1 when closed
  bool m_failed = false;
};
