#pragma once

// Exit statuses of a read-out, one table for every verb of veltrask-cli and for a set: a set
// reads its children's statuses by them, the set window shows a member's status by them, and
// the usage texts list them by number (kept so by the static_assert below).
enum ExitCode {
  kExitDone = 0,
  kExitDifferences = 1,  // a set: every read-out done, but the set checks found differences;
                         // compare: the logs differ
  // Bad arguments; for compare and report also a file that cannot be read or is not a log, for
  // history a folder that cannot be read: documented as one status, so it has one name.
  kExitUsage = 2,
  kExitPort = 3,
  kExitModeSwitch = 4,
  kExitParameters = 5,
  kExitLog = 6,
  // The log was stored, but values are missing: the identity was not read or parameter rows
  // have no value. A set's member that ends so is no failure; its log is placed as any other.
  kExitIncomplete = 7,
  // Stopped by a request: 128 + the signal's number, as a shell reports it; Windows' console
  // events give the same statuses.
  kExitInterrupted = 130,  // SIGINT, Ctrl-C
  kExitTerminated = 143,   // SIGTERM, Ctrl-Break or closing the console
};

// A read-out's status that says its log was stored: done, or done with values missing.
inline bool StatusStoredLog(int status) { return status == kExitDone || status == kExitIncomplete; }
// A status a read-out ends with by itself, not one of a signal or a request to stop.
inline bool ReadoutEndedByItself(int status) { return status >= kExitDone && status <= kExitIncomplete; }

static_assert(kExitDone == 0 && kExitDifferences == 1 && kExitUsage == 2 && kExitPort == 3 && kExitModeSwitch == 4 &&
                  kExitParameters == 5 && kExitLog == 6 && kExitIncomplete == 7 && kExitInterrupted == 130 &&
                  kExitTerminated == 143,
              "the usage texts and the manual page give the exit statuses by number");
