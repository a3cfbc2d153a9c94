#pragma once

#include <string>

#include "ExitStatus.h"

// The verbs of veltrask-cli, one file each; main() only dispatches.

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
