#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ChildProcess.h"

extern char** environ;

namespace {

// The starting process's id, for the child to check its parent against.
constexpr const char* kParentVariable = "VELTRASK_SET_PARENT";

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

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::string>& args, const std::string& outPath,
                                                  std::string& error) {
  // Close-on-exec, so that no other child inherits the pipe and keeps it open past its writer;
  // the dup2 onto stderr is the child's own copy.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  std::vector<const char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  // posix_spawn runs none of our code in the child, so the child ties itself to this process
  // (TieToStartingProcess) by the id it finds here.
  const std::string parent = std::string(kParentVariable) + "=" + std::to_string(getpid());
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, parent.c_str(), std::strlen(kParentVariable) + 1) != 0) envp.push_back(*e);
  envp.push_back(const_cast<char*>(parent.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  // The defaults, not the parent's stop handler; no signal blocked.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGINT, SIGTERM, SIGPIPE}) sigaddset(&defaults, signal);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // glibc's posix_spawn shares the parent's memory until the exec (no copy of its pages, as a
  // fork would make) and returns the exec's error.
  pid_t pid = -1;
  const int code =
      posix_spawn(&pid, argv[0], &actions, &attributes, const_cast<char* const*>(argv.data()), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (code != 0) {
    close(fds[0]);
    error = std::strerror(code);
    return nullptr;
  }
  return std::make_unique<PosixChildProcess>(pid, fds[0]);
}

bool TieToStartingProcess() {
  const char* value = std::getenv(kParentVariable);
  if (value == nullptr) return true;
  const long parent = std::strtol(value, nullptr, 10);
  unsetenv(kParentVariable);
  // Ends this child when the parent goes, even by SIGKILL. A parent that died before the prctl
  // took effect has left this child to another process already.
  return prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && getppid() == static_cast<pid_t>(parent);
}

std::string OwnProgramPath(const char* argv0) {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return argv0;
  path[n] = '\0';
  return path;
}
