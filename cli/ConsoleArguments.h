#pragma once

#include <optional>
#include <string>
#include <vector>

#include "EnsembleMembers.h"
#include "PortAddress.h"
#include "SerialPort.h"

// The console's arguments for a read-out and for a set: the one table of their option names,
// and the parsing of each.

// The options of a read-out and of a set. Their names stand once, in the table behind OptionOf;
// those a set gives its children come from ChildContract.h.
enum class ConsoleOption {
  Port,
  Device,
  Dir,
  Fast,
  ProbeMs,
  Trace,
  Json,
  Quiet,
  NoHistory,
  ListPorts,
  Events,
  Report,
  All,
  SetFile,
  Approved,
  Help,
  Version,
  None,  // no option: anything else
};

// The option `arg` names, by its name or its short name ("-q"); None for any other argument.
ConsoleOption OptionOf(const std::string& arg);

// Whether `option` takes the argument after it as its value ("--port 3"), for the read-out and
// the set alike; every other option stands alone.
bool OptionTakesValue(const std::string& option);

// The number of a --port argument, of a set's monitor or a single read-out: a whole number, one
// far beyond any port refused. False otherwise.
bool ParsePortArgument(const std::string& text, int& port);

// The address a --device argument (null: none after the option) gives, parsed here and nowhere
// else on the console's road, for the read-out and the set alike. The usage error's text
// ("--device needs a path", "tcp://host: no port after the host"), or "" with `address` set.
std::string ParseDeviceArgument(const char* text, PortAddress& address);

// A single read-out as veltrask-cli's arguments give it.
struct ReadoutArguments {
  int port = 1;
  std::optional<PortAddress> device;  // --device; none for the port's default
  std::string folder;                 // --dir; empty for the current folder
  FastMode fast;                      // --fast, --probe-ms
  bool trace = false;
  bool json = false;
  bool quiet = false;
  bool listPorts = false;
  bool events = false;         // --report-events
  bool keepLogHistory = true;  // off with --no-history
  std::string approved;        // --approved: the approved folder to compare with; "" for none
  // --help or --version: the arguments before it were good, and the rest are not read.
  bool help = false;
  bool version = false;
};

// Reads a read-out's arguments (without the program name). The usage error's text ("--port
// needs a number"), or "" when they are good.
std::string ParseReadoutArguments(const std::vector<std::string>& args, ReadoutArguments& arguments);

// A set as veltrask-cli's arguments give it.
struct EnsembleArguments {
  std::vector<EnsembleMonitor> monitors;
  std::string folder;    // --dir; empty for the current folder
  std::string report;    // --report: the HTML page of the set to write; empty for none
  std::string setFile;   // --set-file: the set file that names the monitors; empty for none
  std::string approved;  // --approved: the approved folder to compare with; empty for none
  bool all = false;
  bool json = false;
  bool quiet = false;
  bool trace = false;
  bool keepLogHistory = true;               // off with --no-history, as for a single read-out
  std::vector<std::string> readoutOptions;  // every other option, for each read-out as given
};

// Reads a set's arguments (without the program name). The usage error's text ("--port needs a
// number"), or "" when they are good. Each --device follows the --port it belongs to; with one
// --port it may come first. The monitors are not yet checked against each other
// (CheckEnsembleMonitors).
std::string ParseEnsembleArguments(const std::vector<std::string>& args, EnsembleArguments& arguments);

// Whether the arguments (argv[0] the program) ask for a set read-out: several --port, --all or
// --set-file.
bool IsEnsembleRequest(int argc, char** argv);
