#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "DiskInternal.h"
#include "FileReplacement.h"

namespace {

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
  void Reset(int fd) {
    if (m_fd >= 0) close(m_fd);
    m_fd = fd;
  }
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

bool WriteAllTo(int fd, const char* data, size_t left) {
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
      if (!WriteAllTo(target.get(), buffer, static_cast<size_t>(n))) {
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

}  // namespace

namespace platform {

const char kPathSeparator = '/';

FileState OwnModificationTime(const std::string& path, int64_t& utcSeconds, std::string& error) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return FileState::Absent;
    error = std::strerror(errno);
    return FileState::Failed;
  }
  utcSeconds = static_cast<int64_t>(info.st_mtim.tv_sec);
  return FileState::Present;
}

// The folders are opened relative to the log's folder and never through a link; a kept file is
// a hard link where the file system has them, otherwise a copy.
struct HistoryFolder::State {
  Fd folder;       // the log's folder
  Fd otherSource;  // the source's folder, where it is another one
  Fd history;
  Fd own;
  int sourceFd = -1;
  std::string sourceName;
  bool madeHistory = false;
  bool madeOwn = false;
  std::string temporary;  // the copy, where the file system has no hard links
};

HistoryFolder::HistoryFolder(const std::string& source, const std::string& path, std::string& error)
    : m_state(std::make_unique<State>()) {
  State& s = *m_state;
  std::string folder, name, sourceFolder;
  SplitPath(path, folder, name);
  SplitPath(source, sourceFolder, s.sourceName);
  s.folder.Reset(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A log kept from its own folder (every save) needs no second opening of that folder.
  if (sourceFolder != folder) s.otherSource.Reset(open(sourceFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  s.sourceFd = sourceFolder == folder ? s.folder.get() : s.otherSource.get();
  if (s.folder.get() >= 0) s.history.Reset(OpenOrMakeFolder(s.folder.get(), kHistoryFolder, s.madeHistory));
  if (s.history.get() >= 0) s.own.Reset(OpenOrMakeFolder(s.history.get(), HistoryFolderName(name).c_str(), s.madeOwn));
  if (!IsOpen()) error = "history folder: " + std::string(std::strerror(errno));
}

HistoryFolder::~HistoryFolder() {
  if (!m_state->temporary.empty()) unlinkat(m_state->own.get(), m_state->temporary.c_str(), 0);
}

bool HistoryFolder::IsOpen() const { return m_state->own.get() >= 0 && m_state->sourceFd >= 0; }

HistoryFolder::Placing HistoryFolder::Place(const std::string& name, std::string& error) {
  State& s = *m_state;
  if (s.temporary.empty()) {
    if (linkat(s.sourceFd, s.sourceName.c_str(), s.own.get(), name.c_str(), 0) == 0) return Placing::Placed;
    if (errno == EEXIST) return Placing::NameTaken;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS) {
      error = "history: " + std::string(std::strerror(errno));
      return Placing::Failed;
    }
    s.temporary = CopyToTemporary(s.sourceFd, s.sourceName, s.own.get());
    if (s.temporary.empty()) {
      error = "history copy: " + std::string(std::strerror(errno));
      return Placing::Failed;
    }
  }
  // No hard links, so no atomic claim of a name either; a concurrent save of the same log is out
  // of the question anyway, as the log's name is the monitor's.
  if (faccessat(s.own.get(), name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT ||
      renameat(s.own.get(), s.temporary.c_str(), s.own.get(), name.c_str()) != 0)
    return Placing::NameTaken;
  s.temporary.clear();
  return Placing::Placed;
}

bool HistoryFolder::Flush(const std::string& name, std::string& error) {
  State& s = *m_state;
  bool synced = fsync(s.own.get()) == 0;
  synced = (!s.madeOwn || fsync(s.history.get()) == 0) && synced;
  synced = (!s.madeHistory || fsync(s.folder.get()) == 0) && synced;
  if (synced) return true;
  error = "history: " + std::string(std::strerror(errno));
  unlinkat(s.own.get(), name.c_str(), 0);
  return false;
}

// Root may write any file, as fopen would let it.
bool MayReplace(const std::string& path) { return access(path.c_str(), W_OK) == 0 || errno == ENOENT; }

FileHandle CreateNewFile(const std::string& path, bool& exists) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  exists = fd < 0 && errno == EEXIST;
  return fd < 0 ? kNoFile : fd;
}

bool WriteAll(FileHandle file, const char* data, size_t size) { return WriteAllTo(static_cast<int>(file), data, size); }

bool FlushFile(FileHandle file) { return fsync(static_cast<int>(file)) == 0; }

bool CloseFile(FileHandle file) { return close(static_cast<int>(file)) == 0; }

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

void RemoveEmptyFolder(const std::string& path) { rmdir(path.c_str()); }

bool MoveOver(const std::string& from, const std::string& to, std::string& error) {
  if (rename(from.c_str(), to.c_str()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  SyncFolderOf(to);
  return true;
}

std::string AccessDeniedText() { return std::strerror(EACCES); }

std::string NoSuchFileText() { return std::strerror(ENOENT); }

}  // namespace platform

bool FileModificationTime(const std::string& path, int64_t& utcSeconds) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  utcSeconds = static_cast<int64_t>(info.st_mtime);
  return true;
}
