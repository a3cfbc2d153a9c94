#pragma once

#include <ctime>
#include <string>

// The verbs of veltrask-cli, one file each; main() only dispatches.

// Exit statuses of every verb, in one table (the usage texts list them).
enum ExitCode {
  kExitDone = 0,
  kExitDifferences = 1,  // a set: every read-out done, but the set checks found differences;
                         // compare: the logs differ
  kExitUsage = 2,
  kExitNotALog = 2,  // compare, report: a file cannot be read or is not a log; history: the
                     // folder cannot be read
  kExitPort = 3,
  kExitModeSwitch = 4,
  kExitParameters = 5,
  kExitLog = 6,
};

// The read-out of a monitor (the default verb), with --list-ports, --help and --version.
int ReadoutCommand(int argc, char** argv);

// compare OLD NEW: the differences between two log files.
int CompareCommand(int argc, char** argv);

// report [--output FILE] LOG...: one HTML page of the set the logs describe.
int ReportCommand(int argc, char** argv);

// history [--dir DIR] [--json] [SERIAL | LOG]: each monitor's read-outs over time.
int HistoryCommand(int argc, char** argv);

// Prints the serial ports present, one a line (a USB adapter with its identity, and its stable
// name on a line of its own), or with `json` as one document.
int ListPortsCommand(bool json);

// Whether the arguments ask for a set read-out: several --port, or --all.
bool IsSetRequest(int argc, char** argv);
// The read-out of a set of monitors at once, each in a child process, with the set's summary.
int SetCommand(int argc, char** argv);

// "2026-12-15 10:20:31 +01:00": local time with its offset from UTC, the same on every platform.
std::string LocalTimeText(std::time_t t);
