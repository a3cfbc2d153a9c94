#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "ChildProcess.h"

namespace {

class PosixChildProcess : public ChildProcess {
 public:
  PosixChildProcess(pid_t pid, int errorFd) : m_pid(pid), m_errorFd(errorFd) {}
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
      if (errno != EINTR) return 0;
    }
  }

  void Terminate() override { Kill(); }
  int Wait() override { return Reap(); }

 private:
  void Kill() {
    if (m_pid > 0 && !m_ended) kill(m_pid, SIGKILL);
  }

  int Reap() {
    if (m_ended) return m_status;
    int raw = 0;
    while (waitpid(m_pid, &raw, 0) < 0 && errno == EINTR) {
    }
    m_ended = true;
    m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : 1;
    return m_status;
  }

  pid_t m_pid;
  int m_errorFd;
  bool m_ended = false;
  int m_status = 0;
};

// Between fork and exec the child runs only async-signal-safe calls: the parent has other
// threads, whose locks the child's copy may hold.
[[noreturn]] void RunChild(const char* const* argv, const char* outPath, int errorFd, int execFd, pid_t parent) {
  // Ends this child when the parent goes, even by SIGKILL. A parent that died before the prctl
  // took effect has left this child to another process already.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
  // The defaults, not the parent's stop handler; no signal blocked.
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGPIPE}) sigaction(signal, &defaults, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const int out = open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out >= 0 && dup2(out, STDOUT_FILENO) >= 0 && dup2(errorFd, STDERR_FILENO) >= 0) {
    if (out != STDOUT_FILENO) close(out);
    execv(argv[0], const_cast<char* const*>(argv));
  }
  // Tells the parent why; the pipe closes on a successful exec instead.
  const int code = errno;
  ssize_t written = write(execFd, &code, sizeof code);
  (void)written;
  _exit(127);
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::string>& args, const std::string& outPath,
                                                  std::string& error) {
  // Close-on-exec, so that no other child inherits these pipes and keeps them open past their
  // writer; the second one reports a failed exec.
  int fds[2];
  int execFds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  if (pipe2(execFds, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return nullptr;
  }
  std::vector<const char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) RunChild(argv.data(), outPath.c_str(), fds[1], execFds[1], parent);
  const int forkError = errno;
  close(fds[1]);
  close(execFds[1]);
  if (pid < 0) {
    close(fds[0]);
    close(execFds[0]);
    error = std::strerror(forkError);
    return nullptr;
  }
  int code = 0;
  ssize_t n;
  while ((n = read(execFds[0], &code, sizeof code)) < 0 && errno == EINTR) {
  }
  close(execFds[0]);
  auto child = std::make_unique<PosixChildProcess>(pid, fds[0]);
  if (n > 0) {
    child.reset();  // reaps it
    error = std::strerror(code);
    return nullptr;
  }
  return child;
}

std::string OwnProgramPath(const char* argv0) {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return argv0;
  path[n] = '\0';
  return path;
}
