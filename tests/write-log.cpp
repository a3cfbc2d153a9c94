// Writes a configuration log (seven info lines, ten parameter lines, each its own write) into the
// folder given, as a read-out's last step does:
// the log kill test runs it under strace, which kills it at one system call after another.
//   write-log FOLDER [TAG] [--history]   exit 0 when the log was stored, 1 otherwise
//   --history keeps the earlier file in the folder's history, as the console does.
#include <cstdio>
#include <cstring>
#include <string>

#include "RecordingReadout.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: write-log FOLDER [TAG] [--history]\n");
    return 2;
  }
  const std::string tag = argc > 2 ? argv[2] : "new";
  RecordingReadout readout;
  readout.m_logFolder = argv[1];
  readout.m_keepLogHistory = argc > 3 && std::strcmp(argv[3], "--history") == 0;
  std::snprintf(readout.m_szLogFileName, sizeof readout.m_szLogFileName, "Orv L50 123456.txt");
  for (int i = 0; i < kInfoLineCount; ++i) readout.info.push_back("Info line " + std::to_string(i) + " " + tag);
  for (int i = 0; i < 10; ++i) readout.parameters.push_back("Parameter line " + std::to_string(i) + " " + tag);
  return WriteConfigurationLog(readout) ? 0 : 1;
}
