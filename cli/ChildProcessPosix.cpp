/*
 * Runs a child process through posix_spawn and notes stop signals for this one. Start makes the
 * stderr pipe, spawns the child and hands its pid and the pipe's read end to a PosixChildProcess,
 * which owns both from then on. The usual order is ReadError until it returns 0, then Wait; an
 * object destroyed earlier kills and reaps its child. The stop handler shares nothing with this
 * but one atomic, which StopRequestStatus reads.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "ChildProcess.h"

extern char** environ;

namespace {

std::atomic<int> g_stopStatus{0};

// A handler may do very little, so it just stores a number: SIGINT (2) gives 130, SIGTERM (15)
// gives 143. A later signal replaces an earlier one.
void OnStopSignal(int signal) { g_stopStatus = 128 + signal; }

class PosixChildProcess : public ChildProcess {
 public:
  PosixChildProcess(pid_t pid, int errorFd) : m_pid(pid), m_errorFd(errorFd) {}
  // The kill comes first, as Reap would otherwise block until the child ended by itself. After
  // Wait, both calls do nothing more and only the pipe is left to close.
  ~PosixChildProcess() override {
    if (m_pid > 0) {
      Kill();
      Reap();
    }
    if (m_errorFd >= 0) close(m_errorFd);
  }

  size_t ReadError(char* buffer, size_t size) override {
    for (;;) {
      const ssize_t n = read(m_errorFd, buffer, size);
      if (n >= 0) return static_cast<size_t>(n);
      // A signal that interrupts the read does not count as the child's end; any other error does.
      if (errno != EINTR) return 0;
    }
  }

  void Terminate() override { Kill(); }
  int Wait() override { return Reap(); }

 private:
  void Kill() {
    // Once the child is reaped the system may give its pid to another process, which this signal
    // would then hit.
    if (m_pid > 0 && !m_ended) kill(m_pid, SIGKILL);
  }

  int Reap() {
    if (m_ended) return m_status;
    int raw = 0;
    while (waitpid(m_pid, &raw, 0) < 0 && errno == EINTR) {
    }
    m_ended = true;
    // An exit with 3 gives 3; a child ended by SIGKILL (9) gives 137.
    m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : 1;
    return m_status;
  }

  pid_t m_pid;
  int m_errorFd;
  bool m_ended = false;
  int m_status = 0;
};

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::string>& args, const std::string& outPath,
                                                  std::string& error) {
  // Close-on-exec, so that no other child inherits this pipe and keeps it open past its writer.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  // The child starts with the default actions, not this process's stop handler.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // While this process held the write end, ReadError would never see the end of the pipe.
  close(fds[1]);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (rc != 0) {
    close(fds[0]);
    error = std::strerror(rc);
    return nullptr;
  }
  return std::make_unique<PosixChildProcess>(pid, fds[0]);
}

std::string OwnProgramPath(const char* argv0) {
  char path[PATH_MAX];
  // readlink writes no terminating null, so one byte is kept free for it.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return argv0;
  path[n] = '\0';
  return path;
}

void InstallStopRequestHandler() {
  // The flags stay zero, without SA_RESTART, so a blocking call can return with EINTR; ReadError
  // and Reap retry for that reason.
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int StopRequestStatus() { return g_stopStatus; }
