/*
 * Answers questions about the terminal through isatty and ioctl, and turns SIGINT and SIGTERM into
 * an exit status that the program polls.
 */
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>

#include "ExitStatus.h"
#include "Terminal.h"

namespace {

std::atomic<int> g_stopStatus{0};

// Runs in signal context, so it does no more than store to the atomic; a later signal overwrites
// the status.
void OnStopSignal(int signal) { g_stopStatus = signal == SIGINT ? kExitInterrupted : kExitTerminated; }

}  // namespace

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

int TerminalColumns(std::FILE* stream) {
  winsize size{};
  if (!IsTerminal(stream) || ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void InstallStopRequestHandler() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int StopRequestStatus() { return g_stopStatus; }
