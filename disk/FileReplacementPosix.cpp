#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "FileReplacement.h"

namespace {

// True when the file is absent or this user may write it. Root may write any file, as fopen
// would let it.
bool MayReplace(const std::string& path) { return access(path.c_str(), W_OK) == 0 || errno == ENOENT; }

// The rename is durable only once the folder's entry is on the disk too.
void SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

FileReplacement::~FileReplacement() { Discard(); }

bool FileReplacement::Begin() {
  if (!MayReplace(m_path)) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = NewTemporaryPath(m_path);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      m_handle = fd;
      m_temporaryPath = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool FileReplacement::Write(const std::string& text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0 && m_handle >= 0) {
    const ssize_t n = write(static_cast<int>(m_handle), data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data += n;
    left -= static_cast<size_t>(n);
  }
  if (left > 0) m_failed = true;
  return left == 0;
}

bool FileReplacement::Commit() {
  if (m_handle < 0) return false;
  bool done = !m_failed && fsync(static_cast<int>(m_handle)) == 0;
  done = close(static_cast<int>(m_handle)) == 0 && done;
  m_handle = -1;
  done = done && MayReplace(m_path) && rename(m_temporaryPath.c_str(), m_path.c_str()) == 0;
  if (!done) {
    Discard();
    return false;
  }
  m_temporaryPath.clear();
  SyncFolderOf(m_path);
  return true;
}

void FileReplacement::Discard() {
  if (m_handle >= 0) close(static_cast<int>(m_handle));
  m_handle = -1;
  if (!m_temporaryPath.empty()) unlink(m_temporaryPath.c_str());
  m_temporaryPath.clear();
}
