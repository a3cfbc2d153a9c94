#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ExitStatus.h"
#include "PortNames.h"

// The verbs of veltrask-cli, one file each; main() only dispatches.

// The read-out of a monitor (the default verb), with --list-ports, --help and --version.
int ReadoutCommand(int argc, char** argv);

// An option with a value of a verb that takes files: "--output FILE".
struct VerbOption {
  const char* name;       // "--output"
  const char* shortName;  // "-o", or null
  const char* missing;    // the usage error when the value is missing or empty
  std::string* value;
};

// The argument loop of the verbs that take files (compare, report): --help or -h prints `usage`;
// each of `options` takes the next argument as its value; any other argument that starts with
// "-" (but "-" alone) is a usage error; the rest are `files`. None to go on, otherwise the exit
// status to end with, a usage error printed as VerbUsageError does.
std::optional<int> ParseFileVerbArguments(int argc, char** argv, const char* verb, const char* usage,
                                          const std::vector<VerbOption>& options, std::vector<std::string>& files);
// A usage error, as GNU tools print one: "veltrask-cli: message" and then "Try 'veltrask-cli
// --help' for more information." on stderr, not the whole usage; kExitUsage. For the read-out
// and a set.
int UsageError(const std::string& message);
// The same for a verb: "veltrask-cli VERB: message", then "Try 'veltrask-cli VERB --help' for
// more information.", as the verb has a usage of its own.
int VerbUsageError(const char* verb, const std::string& message);

// compare OLD NEW: the differences between two log files.
int CompareCommand(int argc, char** argv);

// report [--output FILE] LOG...: one HTML page of the set the logs describe.
int ReportCommand(int argc, char** argv);

// history [--dir DIR] [--json] [SERIAL | LOG]: each monitor's read-outs over time.
int HistoryCommand(int argc, char** argv);

// approve [--dir DIR] --to APPROVED [SERIAL | LOG]...: copies logs into the approved folder.
int ApproveCommand(int argc, char** argv);

// Prints the serial ports present, one a line (a USB adapter with its identity, and its stable
// name on a line of its own), or with `json` as one document; `named` are COM names given to
// other devices (--port N --device PATH).
int ListPortsCommand(bool json, const std::vector<NamedPort>& named);

// The read-out of a set of monitors at once, each in a child process, with the set's summary.
int EnsembleCommand(int argc, char** argv);
