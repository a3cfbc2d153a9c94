// The real monitor-sim program on a pseudo-terminal, talked to with plain termios code. Times
// are real, so only generous bounds are asserted.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "WireBytes.h"

#ifndef MONITOR_SIM_PATH
#error MONITOR_SIM_PATH must name the monitor-sim program
#endif

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// One monitor-sim process; killed at the end of the test if still running.
class SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv = {const_cast<char*>(MONITOR_SIM_PATH)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(MONITOR_SIM_PATH, argv.data());
      _exit(127);
    }
    close(out[1]);
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') m_path += c;
    close(out[0]);
  }
  ~SimProcess() {
    if (m_pid > 0 && m_status < 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }

  const std::string& Path() const { return m_path; }
  void Signal(int sig) { kill(m_pid, sig); }

  // The exit code once the process ends within `ms`; -1 when it does not.
  int Wait(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (m_status < 0 && Clock::now() < end) {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid)
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_status;
  }

 private:
  pid_t m_pid = -1;
  int m_status = -1;
  std::string m_path;
};

// The host's side: the port opened raw, as a serial backend would.
class Port {
 public:
  explicit Port(const std::string& path) {
    m_fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (m_fd < 0) return;
    termios t{};
    tcgetattr(m_fd, &t);
    cfmakeraw(&t);
    tcsetattr(m_fd, TCSANOW, &t);
  }
  ~Port() {
    if (m_fd >= 0) close(m_fd);
  }
  int Fd() const { return m_fd; }
  bool Write(const Bytes& b) { return write(m_fd, b.data(), b.size()) == static_cast<ssize_t>(b.size()); }
  // Bytes until `n` arrived or `ms` passed with none; stops early on an error.
  Bytes Read(size_t n, int ms = 2000) {
    Bytes got;
    while (got.size() < n) {
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, ms) <= 0) break;
      uint8_t buffer[512];
      const ssize_t r = read(m_fd, buffer, std::min(sizeof buffer, n - got.size()));
      if (r <= 0) break;
      got.insert(got.end(), buffer, buffer + r);
    }
    return got;
  }

 private:
  int m_fd = -1;
};

std::string TempDir() {
  char name[] = "/tmp/monitor-sim-test.XXXXXX";
  return mkdtemp(name) ? name : "";
}

TEST(MonitorSimPty, ServesThroughALinkAcrossOpenings) {
  const std::string dir = TempDir();
  const std::string link = dir + "/com3";
  ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);  // an old link is replaced
  {
    SimProcess sim({"--link", link, "--seconds", "60"});
    ASSERT_EQ(sim.Path().rfind("/dev/", 0), 0u) << "first line: " << sim.Path();
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(target, sim.Path());

    {
      // Application mode: the probe goes unanswered; the mode message gets no reply either.
      Port port(link);
      ASSERT_GE(port.Fd(), 0);
      ASSERT_TRUE(port.Write(TextBytes("&H\n")));
      EXPECT_EQ(port.Read(7, 300), Bytes());
      ASSERT_TRUE(port.Write(kBootMessage));
    }
    {
      // Boot mode, on a new opening: the identity comes, in one piece after the reply delay. The
      // host locks the port as a serial backend does; the simulator holds no lock of its own.
      Port port(link);
      ASSERT_GE(port.Fd(), 0);
      EXPECT_EQ(flock(port.Fd(), LOCK_EX | LOCK_NB), 0) << strerror(errno);
      ioctl(port.Fd(), TIOCEXCL);
      ASSERT_TRUE(port.Write(kIdentityRequest));
      const Bytes reply = port.Read(24);
      ASSERT_EQ(reply.size(), 24u);
      EXPECT_EQ(reply[0], 0xF0);
      EXPECT_EQ(reply[2], 0x67);
      EXPECT_EQ(reply.back(), 0xF7);
    }
#ifdef TIOCGEXCL
    {
      // The exclusive flag the last opening left behind is cleared once the simulator sees it
      // closed, or the next opening would fail for anyone but root.
      int exclusive = 1;
      const auto start = Clock::now();
      do {
        Port probe(sim.Path());
        ASSERT_GE(probe.Fd(), 0);
        ioctl(probe.Fd(), TIOCGEXCL, &exclusive);
        if (exclusive) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      } while (exclusive && MsSince(start) < 5000);
      EXPECT_EQ(exclusive, 0);
    }
#endif
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(5000), 0);
  }
  struct stat st {};
  EXPECT_NE(lstat(link.c_str(), &st), 0) << "the link is removed at exit";
  rmdir(dir.c_str());
}

#ifdef TIOCGEXCL
// Whether the user `uid` opens the port at `path` (as a host that is not root does); -1 when the
// check could not run.
int OpensAs(uid_t uid, const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(uid) != 0 || setuid(uid) != 0) _exit(2);
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    _exit(fd >= 0 ? 0 : errno == EBUSY ? 1 : 2);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
  return WEXITSTATUS(status) == 0;
}

// A user whose inotify instances are used up (the limit is per user, 128 by default) still gets
// a simulator whose port opens again after a host left the exclusive flag on it. The instances of
// a spare user are used up, not the caller's, which other programs on the machine need.
TEST(MonitorSimPty, WithoutAWatchTheExclusiveFlagIsStillCleared) {
  if (geteuid() != 0) GTEST_SKIP() << "using up another user's inotify instances needs root";
  constexpr uid_t kUser = 64123;
  const std::string dir = TempDir();
  ASSERT_FALSE(dir.empty());
  chmod(dir.c_str(), 0755);
  // The build tree may be where that user cannot enter.
  const std::string program = dir + "/monitor-sim";
  {
    std::ifstream in(MONITOR_SIM_PATH, std::ios::binary);
    std::ofstream(program, std::ios::binary) << in.rdbuf();
  }
  chmod(program.c_str(), 0755);
  const std::string errors = dir + "/stderr";
  const int errorFd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int control[2], out[2];
  ASSERT_TRUE(errorFd >= 0 && pipe(control) == 0 && pipe(out) == 0);
  // The helper holds the user's instances for as long as its simulator runs.
  const pid_t helper = fork();
  if (helper == 0) {
    close(control[0]);
    close(out[0]);
    char state = 'u';  // not used up
    if (setgid(kUser) == 0 && setuid(kUser) == 0) {
      rlimit files{};
      getrlimit(RLIMIT_NOFILE, &files);
      files.rlim_cur = files.rlim_max;
      setrlimit(RLIMIT_NOFILE, &files);
      for (int i = 0; i < 100000 && inotify_init1(IN_CLOEXEC) >= 0; ++i) {
      }
      // EMFILE from the user's limit, not from this process's descriptors.
      const int spare = errno == EMFILE ? dup(0) : -1;
      if (spare >= 0) state = 'x', close(spare);
    }
    if (write(control[1], &state, 1) != 1 || state != 'x') _exit(0);
    const pid_t sim = fork();
    if (sim == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(errorFd, STDERR_FILENO);
      execl(program.c_str(), program.c_str(), "--seconds", "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    (void)!write(control[1], &sim, sizeof sim);
    int status = 0;
    waitpid(sim, &status, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128);
  }
  close(control[1]);
  close(out[1]);
  close(errorFd);
  char state = 0;
  pid_t sim = -1;
  const bool usedUp = read(control[0], &state, 1) == 1 && state == 'x';
  if (usedUp) {
    EXPECT_EQ(read(control[0], &sim, sizeof sim), static_cast<ssize_t>(sizeof sim));
  }
  close(control[0]);
  std::string path;
  for (char c; usedUp && read(out[0], &c, 1) == 1 && c != '\n';) path += c;
  close(out[0]);
  if (usedUp && !path.empty()) {
    {
      Port host(path);
      ASSERT_GE(host.Fd(), 0);
      ioctl(host.Fd(), TIOCEXCL);
      ASSERT_TRUE(host.Write(TextBytes("&H\n")));
    }
    int opens = 0;
    const auto start = Clock::now();
    while ((opens = OpensAs(kUser, path)) == 0 && MsSince(start) < 5000)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(opens, 1) << "the port stays closed to a host that is not root";
  }
  if (sim > 0) kill(sim, SIGTERM);
  int status = 0;
  waitpid(helper, &status, 0);
  std::ifstream in(errors);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  if (!usedUp) GTEST_SKIP() << "the spare user's inotify instances could not be used up";
  ASSERT_FALSE(path.empty()) << said;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  EXPECT_NE(said.find("monitor-sim: no watch on the port's openings (inotify: Too many open files); the exclusive "
                      "flag a host leaves is cleared every 10 ms instead\n"),
            std::string::npos)
      << said;
}
#endif

TEST(MonitorSimPty, DelayedRepliesDoNotBlockReceiving) {
  SimProcess sim({"--set", "start_mode=test", "--set", "reply_delay_ms=300", "--seconds", "60"});
  Port port(sim.Path());
  ASSERT_GE(port.Fd(), 0);
  const auto start = Clock::now();
  ASSERT_TRUE(port.Write(TextBytes("&H\n")));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(port.Write(TextBytes("&FE8\n")));  // while the first reply is still pending
  EXPECT_EQ(port.Read(7, 2000), TextBytes(">TEST\r\n"));
  const double first = MsSince(start);
  EXPECT_EQ(port.Read(7, 2000), TextBytes(">0x1F\r\n"));
  const double second = MsSince(start);
  EXPECT_GE(first, 290);
  // Each reply 300 ms after its own command: the second came about 100 ms after the first,
  // not 300 ms after it.
  EXPECT_GE(second, 390);
  EXPECT_LT(second - first, 290) << "the second reply waited for the first";
  sim.Signal(SIGINT);
  EXPECT_EQ(sim.Wait(5000), 0);
}

TEST(MonitorSimPty, HangUpEndsTheProgramAndThePort) {
  const std::string dir = TempDir();
  const std::string link = dir + "/com3";
  SimProcess sim({"--link", link, "--set", "start_mode=test", "--set", "hangup_after_row=0", "--set",
                  "hangup_delay_ms=100", "--seconds", "60"});
  {
    Port port(link);
    ASSERT_GE(port.Fd(), 0);
    ASSERT_TRUE(port.Write(TextBytes("&FE0\n")));
    EXPECT_EQ(port.Read(6), TextBytes(">100\r\n"));
    EXPECT_EQ(sim.Wait(5000), 0);
    // The open port reads the hang-up.
    uint8_t b;
    pollfd p{port.Fd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    EXPECT_LE(read(port.Fd(), &b, 1), 0);
  }
  EXPECT_LT(open(sim.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK), 0) << "the port does not open again";
  EXPECT_LT(open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK), 0);
  rmdir(dir.c_str());
}

TEST(MonitorSimPty, EndsAfterItsTimeAndRefusesBadSettings) {
  SimProcess timed({"--seconds", "0.3"});
  EXPECT_FALSE(timed.Path().empty());
  EXPECT_EQ(timed.Wait(5000), 0);

  SimProcess bad({"--set", "reply_delay_ms=soon"});
  EXPECT_EQ(bad.Path(), "") << "nothing served";
  EXPECT_EQ(bad.Wait(5000), 2);
}

}  // namespace
