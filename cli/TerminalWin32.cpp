/*
 * Answers questions about the console through the Windows API, and turns its control events into
 * an exit status that the program polls.
 */
#include <io.h>
#include <windows.h>

#include <atomic>

#include "ExitStatus.h"
#include "Terminal.h"

namespace {

std::atomic<int> g_stopStatus{0};

BOOL WINAPI OnConsoleControl(DWORD event) {
  g_stopStatus = event == CTRL_C_EVENT ? kExitInterrupted : kExitTerminated;
  // TRUE marks the event as handled, so Ctrl-C does not go on to the default handler, which would
  // end the process.
  return TRUE;
}

}  // namespace

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

int TerminalColumns(std::FILE* stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const HANDLE handle =
      GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);  // NOLINT(performance-no-int-to-ptr)
  if (!IsTerminal(stream) || !GetConsoleScreenBufferInfo(handle, &info)) return 0;
  // Both edges are inclusive: 0 to 119 makes 120 columns.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

void InstallStopRequestHandler() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

int StopRequestStatus() { return g_stopStatus; }
