#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "PortLock.h"

namespace {

std::vector<std::string>& Folders() {
  static std::vector<std::string> folders = {"/run/lock", "/tmp/veltrask-port-locks"};
  return folders;
}

// "user 1001 (ann)"; the name where the system knows it.
std::string UserText(uid_t uid) {
  std::string text = "user " + std::to_string(uid);
  char buffer[1024];
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
    text += std::string(" (") + found->pw_name + ")";
  return text;
}

// What the name `path` is when it is not what an open expected ("a symbolic link"), else the
// error's own text.
std::string WhatIsThere(int dir, const char* name, int error) {
  struct stat st {};
  if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return " is a symbolic link";
    if (error == EACCES) return " may not be opened by this user (it belongs to " + UserText(st.st_uid) + ")";
    if (error == ENOTDIR) return " is not a folder";
  }
  return std::string(": ") + std::strerror(error);
}

// Why an open folder cannot keep the locks of every user safe, empty when it can: a user other
// than root who owns it may remove any file in it, and so may every user who may write in it
// when it lacks the sticky bit.
std::string FolderFault(const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return " is not a folder";
  if (st.st_uid != 0 && st.st_uid != geteuid())
    return " belongs to " + UserText(st.st_uid) + ", who could remove the locks in it";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
    return " may be written by other users and has no sticky bit: any of them could remove the locks in it";
  return std::string();
}

// The folder `folder` opened for lock files, or -1. With `why` left empty the folder is not
// there or not writable for this user, and the next one is tried; with `why` set, the lock is
// refused. `own` is the last folder, the program's own: it is made when missing (world-writable
// with the sticky bit, as every user's read-outs lock in it) and must then be usable.
int OpenLockFolder(const std::string& folder, bool own, std::string& why) {
  if (own && mkdir(folder.c_str(), 01777) != 0 && errno != EEXIST) {
    why = folder + " cannot be made: " + std::strerror(errno);
    return -1;
  }
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) {
    // The system's folder is the administrator's: one that is not there as a folder is not used.
    if (own) why = folder + WhatIsThere(AT_FDCWD, folder.c_str(), errno);
    return -1;
  }
  struct stat st {};
  if (fstat(dir, &st) != 0) {
    why = folder + ": " + std::strerror(errno);
    close(dir);
    return -1;
  }
  // mkdir's mode passed through the umask.
  if (own && st.st_uid == geteuid() && (st.st_mode & 07777) != 01777 && fchmod(dir, 01777) == 0)
    st.st_mode = S_IFDIR | 01777;
  why = FolderFault(st);
  if (!why.empty()) {
    why = folder + why;
    close(dir);
    return -1;
  }
  if (faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    if (own) why = folder + " may not be written by this user";
    close(dir);
    return -1;
  }
  return dir;
}

// Opens the lock file `name` in `dir` for reading and writing where this user may write it,
// never through a link and never anything but a regular file of that one name; created only
// when missing, since a system that protects files in sticky folders refuses O_CREAT on another
// user's file. -1 with `why` (after the file's path) when it cannot be used.
int OpenLockFile(int dir, const std::string& name, std::string& why) {
  const int flags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // a FIFO put there must not block us
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = openat(dir, name.c_str(), O_RDWR | flags);
    if (fd < 0 && errno == EACCES) fd = openat(dir, name.c_str(), O_RDONLY | flags);
    if (fd < 0 && errno == ENOENT) {
      fd = openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | flags, 0644);
      if (fd < 0 && errno == EEXIST) continue;  // another read-out made it just now
      // Any user's read-out writes its pid into it.
      if (fd >= 0) (void)fchmod(fd, 0666);
    }
    if (fd < 0) {
      why = WhatIsThere(dir, name.c_str(), errno);
      return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      why = " is not a regular file";
    } else if (st.st_nlink != 1) {
      why = " has other names (hard links)";
    } else {
      return fd;
    }
    close(fd);
    return -1;
  }
  why = " was made and removed again while it was opened";
  return -1;
}

// Whether `fd` is still the file named `name` in `dir`: the lock is on the file that the next
// read-out opens by that name.
bool IsNamed(int fd, int dir, const std::string& name) {
  struct stat opened {};
  struct stat named {};
  return fstat(fd, &opened) == 0 && fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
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

std::vector<std::string> PortLockFolders() { return Folders(); }
void SetPortLockFolders(const std::vector<std::string>& folders) { Folders() = folders; }
std::string PortLockFileName(const std::string& key) { return "veltrask-port-" + key + ".lock"; }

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

PortLock::Result PortLock::TakeKey(const std::string& key, std::string& why) {
  const std::vector<std::string> folders = Folders();
  const std::string name = PortLockFileName(key);
  for (size_t i = 0; i < folders.size(); ++i) {
    const int dir = OpenLockFolder(folders[i], i + 1 == folders.size(), why);
    if (dir < 0) {
      if (!why.empty()) return Result::Refused;
      continue;
    }
    const std::string path = folders[i] + "/" + name;
    // A holder's file removed and made again between our open and our lock is opened anew.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const int fd = OpenLockFile(dir, name, why);
      if (fd < 0) {
        close(dir);
        why.insert(0, path);
        return Result::Refused;
      }
      // The claim belongs to this open file; close-on-exec keeps it from any child.
      if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) why = HolderOf(fd);
        close(fd);
        close(dir);
        if (error == EWOULDBLOCK) return Result::InUse;
        why = path + " cannot be locked: " + std::strerror(error);
        return Result::Refused;
      }
      if (!IsNamed(fd, dir, name)) {
        close(fd);
        continue;
      }
      close(dir);
      WritePid(fd, std::to_string(getpid()) + "\n");
      m_handle = fd;
      m_held = true;
      return Result::Taken;
    }
    close(dir);
    why = path + " was replaced again and again while it was locked";
    return Result::Refused;
  }
  why = "no folder for lock files";
  if (!folders.empty()) why = folders.back() + " cannot be used";
  return Result::Refused;
}

void PortLock::Release() {
  if (!m_held) return;
  // The pid goes first, so that a refused read-out never names a process that let go.
  WritePid(static_cast<int>(m_handle), std::string());
  close(static_cast<int>(m_handle));
  m_held = false;
}
