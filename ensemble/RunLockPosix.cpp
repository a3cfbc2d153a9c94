#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "RunLock.h"

namespace {

// flock's claim belongs to the open file, so it ends when the last descriptor of it closes:
// at the latest when the process ends. Close-on-exec keeps it out of the child read-outs.
class PosixRunLock : public RunLock {
 public:
  explicit PosixRunLock(int fd) : m_fd(fd) {}
  ~PosixRunLock() override { close(m_fd); }

 private:
  int m_fd;
};

}  // namespace

std::unique_ptr<RunLock> RunLock::Take(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<PosixRunLock>(fd);
}
