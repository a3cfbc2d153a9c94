#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "DiskInternal.h"
#include "FileReplacement.h"

namespace {

// True when the file is absent or this user may write it. Root may write any file, as fopen
// would let it.
bool MayReplace(const std::string& path) { return access(path.c_str(), W_OK) == 0 || errno == ENOENT; }

// The rename is durable only once the folder's entry is on the disk too.
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

void SyncFolderOf(const std::string& path) {
  std::string folder, name;
  SplitPath(path, folder, name);
  SyncFolder(folder);
}

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }
  // Closes now, reporting whether the close succeeded.
  bool Close() {
    const int fd = m_fd;
    m_fd = -1;
    return fd < 0 || close(fd) == 0;
  }

 private:
  int m_fd;
};

// Opens (making it when absent) the folder `name` inside `parent`; a symbolic link or anything
// but a folder is refused, so history never leads out of the log folder. `made` says whether
// the folder is new, and so its entry in `parent` still has to reach the disk.
int OpenOrMakeFolder(int parent, const char* name, bool& made) {
  made = mkdirat(parent, name, 0777) == 0;
  if (!made && errno != EEXIST) return -1;
  return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool WriteAll(int fd, const char* data, size_t left) {
  while (left > 0) {
    const ssize_t n = write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Copies the regular file `name` of `from` to a temporary file in `to`, with its modification
// time, flushed to the disk; returns the temporary's name, "" on failure (nothing left behind).
std::string CopyToTemporary(int from, const std::string& name, int to) {
  Fd source(openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (source.get() < 0 || fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = NewTemporaryPath("");
    Fd target(openat(to, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (target.get() < 0) {
      if (errno == EEXIST) continue;
      return "";
    }
    bool done = true;
    char buffer[16384];
    for (;;) {
      const ssize_t n = read(source.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        done = n == 0;
        break;
      }
      if (!WriteAll(target.get(), buffer, static_cast<size_t>(n))) {
        done = false;
        break;
      }
    }
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    done = done && futimens(target.get(), times) == 0 && fsync(target.get()) == 0;
    done = target.Close() && done;
    if (!done) unlinkat(to, temporary.c_str(), 0);
    return done ? temporary : "";
  }
  return "";
}

// Keeps the file at `source` in the history folder of `path` (see SaveOptions); `source` is
// `path` itself, except for a log recovered from elsewhere in the same file system. True when
// it is kept and its entry is on the disk, or when there is no file; `kept` then names the kept
// file ("" for none), for the caller to remove should the replacement fail.
bool KeepInHistory(const std::string& source, const std::string& path, std::string& kept, std::string& error) {
  kept.clear();
  struct stat info {};
  if (lstat(source.c_str(), &info) != 0) {
    if (errno == ENOENT) return true;
    error = std::strerror(errno);
    return false;
  }
  std::string folder, name, sourceFolder, sourceName;
  SplitPath(path, folder, name);
  SplitPath(source, sourceFolder, sourceName);
  const std::string historyName = HistoryFolderName(name);
  bool madeHistory = false, madeOwn = false;
  Fd folderFd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  Fd sourceFd(open(sourceFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  Fd history(folderFd.get() < 0 ? -1 : OpenOrMakeFolder(folderFd.get(), "history", madeHistory));
  Fd own(history.get() < 0 ? -1 : OpenOrMakeFolder(history.get(), historyName.c_str(), madeOwn));
  if (own.get() < 0 || sourceFd.get() < 0) {
    error = "history folder: " + std::string(std::strerror(errno));
    return false;
  }
  std::string temporary;  // the copy, where the file system has no hard links
  std::string entry;
  for (int sequence = 1; sequence <= kMaxHistorySequence && entry.empty(); ++sequence) {
    const std::string candidate = HistoryFileName(info.st_mtim.tv_sec, sequence);
    if (temporary.empty()) {
      if (linkat(sourceFd.get(), sourceName.c_str(), own.get(), candidate.c_str(), 0) == 0) {
        entry = candidate;
        break;
      }
      if (errno == EEXIST) continue;
      if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS) {
        error = "history: " + std::string(std::strerror(errno));
        return false;
      }
      temporary = CopyToTemporary(sourceFd.get(), sourceName, own.get());
      if (temporary.empty()) {
        error = "history copy: " + std::string(std::strerror(errno));
        return false;
      }
    }
    // No hard links, so no atomic claim of a name either; a concurrent save of the same log
    // is out of the question anyway, as the log's name is the monitor's.
    if (faccessat(own.get(), candidate.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
        renameat(own.get(), temporary.c_str(), own.get(), candidate.c_str()) == 0)
      entry = candidate;
  }
  if (entry.empty()) {
    if (!temporary.empty()) unlinkat(own.get(), temporary.c_str(), 0);
    error = "history: no free name";
    return false;
  }
  // The kept file's entry, and the entries of folders made for it, reach the disk before the
  // file is replaced.
  bool synced = fsync(own.get()) == 0;
  synced = (!madeOwn || fsync(history.get()) == 0) && synced;
  synced = (!madeHistory || fsync(folderFd.get()) == 0) && synced;
  if (!synced) {
    error = "history: " + std::string(std::strerror(errno));
    unlinkat(own.get(), entry.c_str(), 0);
    return false;
  }
  kept = folder + "/history/" + historyName + "/" + entry;
  return true;
}

// After a failed save: the history folders of `path` go again when the save left them empty.
void RemoveEmptyHistoryFolders(const std::string& path) {
  std::string folder, name;
  SplitPath(path, folder, name);
  rmdir((folder + "/history/" + HistoryFolderName(name)).c_str());
  rmdir((folder + "/history").c_str());
}

// Keeps the earlier file when asked, then moves `from` over `to` and flushes the folder.
bool KeepAndMove(const std::string& from, const std::string& to, const SaveOptions& options, std::string& error) {
  if (!MayReplace(to)) {
    error = std::strerror(EACCES);
    return false;
  }
  std::string kept;
  if (options.keepHistory && !KeepInHistory(to, to, kept, error)) {
    RemoveEmptyHistoryFolders(to);
    return false;
  }
  if (rename(from.c_str(), to.c_str()) != 0) {
    error = std::strerror(errno);
    if (!kept.empty()) {
      unlink(kept.c_str());
      RemoveEmptyHistoryFolders(to);
    }
    return false;
  }
  SyncFolderOf(to);
  return true;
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
  const bool written =
      text.empty() || (m_handle >= 0 && WriteAll(static_cast<int>(m_handle), text.data(), text.size()));
  if (!written) m_failed = true;
  return written;
}

bool FileReplacement::Commit() {
  if (m_handle < 0) return false;
  bool done = !m_failed && fsync(static_cast<int>(m_handle)) == 0;
  done = close(static_cast<int>(m_handle)) == 0 && done;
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
  if (m_handle >= 0) close(static_cast<int>(m_handle));
  m_handle = -1;
  if (!m_temporaryPath.empty()) unlink(m_temporaryPath.c_str());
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
    text = std::strerror(ENOENT);
    moved = false;
  }
  if (!moved) RemoveEmptyHistoryFolders(to);
  // Should the unlink fail, the file is in two places: a copy too many, nothing lost.
  if (moved) unlink(from.c_str());
  if (kept != nullptr) *kept = keptPath;
  if (error != nullptr) *error = text;
  return moved;
}
