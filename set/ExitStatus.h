#pragma once

// Exit statuses of veltrask-cli, one table for every verb and for a set (the usage texts list
// them); a set window shows a member's status by them too.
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
