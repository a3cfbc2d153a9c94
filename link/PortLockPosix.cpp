#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <string>

#include "PortLock.h"
#include "SerialDevice.h"

namespace {

std::string& Folder() {
  static std::string folder = "/tmp/veltrask-port-locks";
  return folder;
}

// The shared folder, opened without following a link at its name: every user's read-outs lock
// in it, so it is world-writable with the sticky bit (no user removes another's lock file). Made
// so when missing; one that is not a folder of that kind, or not ours to fix, is not used.
int OpenLockFolder() {
  const std::string& folder = Folder();
  if (mkdir(folder.c_str(), 01777) != 0 && errno != EEXIST) return -1;
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return -1;
  struct stat st {};
  if (fstat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
    close(dir);
    return -1;
  }
  // mkdir's mode passed through the umask.
  if (st.st_uid == geteuid() && (st.st_mode & 07777) != 01777 && fchmod(dir, 01777) == 0) st.st_mode = S_IFDIR | 01777;
  const bool shared = (st.st_mode & 01777) == 01777;
  if (!shared && st.st_uid != geteuid()) {
    close(dir);
    return -1;
  }
  return dir;
}

// The lock file of `key` in `dir`, opened for reading and writing where this user may write it.
// Never through a link; created only when missing, since a system that protects regular files in
// sticky folders refuses O_CREAT on another user's file.
int OpenLockFile(int dir, const std::string& name) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = openat(dir, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == EACCES) fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == ENOENT) {
      fd = openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
      if (fd < 0 && errno == EEXIST) continue;  // another read-out made it just now
      // Any user's read-out writes its pid into it.
      if (fd >= 0) fchmod(fd, 0666);
    }
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return -1;
    }
    return fd;
  }
  return -1;
}

// "veltrask-cli (pid 4242)" for the pid the holder wrote, where that process is there.
std::string HolderOf(int fd) {
  char text[32] = {};
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return std::string();
  long pid = 0;
  for (ssize_t i = 0; i < n && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    pid = pid * 10 + (text[i] - '0');
    if (pid > 1L << 30) return std::string();
  }
  if (pid <= 0) return std::string();
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  if (!std::getline(comm, name) || name.empty()) return "pid " + std::to_string(pid);
  return name + " (pid " + std::to_string(pid) + ")";
}

// The holder's pid, only a hint for a refused read-out's message: a file this user may only read
// keeps none. Empty clears it.
void WritePid(int fd, const std::string& pid) {
  if (ftruncate(fd, 0) != 0 || pid.empty()) return;
  if (pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) return;
}

}  // namespace

std::string PortLockFolder() { return Folder(); }
void SetPortLockFolder(const std::string& folder) { Folder() = folder; }

std::string PortLock::KeyOf(const PortAddress& address) {
  if (address.IsNetwork()) {
    std::string host = address.Host();
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "net-" + host + "-" + std::to_string(address.TcpPort());
  }
  // Every name of a device (a by-id link, a second COM name for it) finds the same node.
  struct stat st {};
  if (stat(address.DevicePath().c_str(), &st) != 0) return std::string();
  if (S_ISCHR(st.st_mode)) return "c" + std::to_string(major(st.st_rdev)) + "." + std::to_string(minor(st.st_rdev));
  return "f" + std::to_string(st.st_dev) + "." + std::to_string(st.st_ino);
}

bool PortLock::Take(const PortAddress& address, std::string& heldBy) {
  Release();
  heldBy.clear();
  if (!DevicesAreSystemPorts()) return true;
  const std::string key = KeyOf(address);
  if (key.empty()) return true;
  const int dir = OpenLockFolder();
  if (dir < 0) return true;
  const int fd = OpenLockFile(dir, key + ".lock");
  close(dir);
  if (fd < 0) return true;
  // The claim belongs to this open file; close-on-exec keeps it from any child.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    heldBy = HolderOf(fd);
    close(fd);
    return false;
  }
  WritePid(fd, std::to_string(getpid()) + "\n");
  m_handle = fd;
  m_held = true;
  return true;
}

void PortLock::Release() {
  if (!m_held) return;
  // The pid goes first, so that a refused read-out never names a process that let go.
  WritePid(static_cast<int>(m_handle), std::string());
  close(static_cast<int>(m_handle));
  m_held = false;
}
