#pragma once

// The verbs of veltrask-cli, one file each; main() only dispatches.

// Exit statuses of every verb, in one table (the usage texts list them).
enum ExitCode {
  kExitDone = 0,
  kExitUsage = 2,
  kExitPort = 3,
  kExitModeSwitch = 4,
  kExitParameters = 5,
  kExitLog = 6,
};

// The read-out of a monitor (the default verb), with --list-ports, --help and --version.
int ReadoutCommand(int argc, char** argv);

// Prints the serial ports present, one a line.
int ListPortsCommand();
