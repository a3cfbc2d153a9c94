// Writes a configuration log (seven info lines, ten parameter lines, each its own write) into the
// folder given, as a read-out's last step does:
// the log kill test runs it under strace, which kills it at one system call after another.
//   write-log FOLDER [TAG] [--history] [--kill-at N | --list-calls]
//   exit 0 when the log was stored, 1 otherwise
//   --history keeps the earlier file in the folder's history, as the console does.
//   --kill-at, --list-calls (Windows build): the kill test's own fault injection, where there is
//   no strace (see KillAtCall.h); N counts from 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ConfigurationLog.h"
#include "RecordingReadout.h"
#ifdef _WIN32
#include "KillAtCall.h"
#endif

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: write-log FOLDER [TAG] [--history] [--kill-at N | --list-calls]\n");
    return 2;
  }
  const std::string tag = argc > 2 ? argv[2] : "new";
  RecordingReadout readout;
  readout.m_logFolder = argv[1];
  int killAt = -1;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--history") == 0) {
      readout.m_keepLogHistory = true;
    } else if (std::strcmp(argv[i], "--kill-at") == 0 && i + 1 < argc) {
      killAt = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--list-calls") == 0) {
      killAt = 0;
    } else {
      std::fprintf(stderr, "write-log: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  std::snprintf(readout.m_szLogFileName, sizeof readout.m_szLogFileName, "Orv L50 123456.txt");
  for (int i = 0; i < kInfoLineCount; ++i) readout.info.push_back("Info line " + std::to_string(i) + " " + tag);
  for (int i = 0; i < 10; ++i) readout.parameters.push_back("Parameter line " + std::to_string(i) + " " + tag);
#ifdef _WIN32
  if (killAt >= 0) KillAtCall(killAt);
#else
  if (killAt >= 0) {
    std::fprintf(stderr, "write-log: --kill-at and --list-calls are for the Windows build; use strace here\n");
    return 2;
  }
#endif
  return WriteConfigurationLog(readout) ? 0 : 1;
}
