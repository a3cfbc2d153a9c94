#pragma once

#include <string>
#include <vector>

#include "EnsembleMembers.h"

// The console's arguments that more than one verb reads: which options take a value, the port
// number, and a set's arguments.

// Whether `option` takes the argument after it as its value ("--port 3"), for the read-out and
// the set alike; every other option stands alone.
bool OptionTakesValue(const std::string& option);

// The number of a --port argument, of a set's monitor or a single read-out: a whole number, one
// far beyond any port refused. False otherwise.
bool ParsePortArgument(const std::string& text, int& port);

// The address a --device argument (null: none after the option) gives, parsed here and nowhere
// else on the console's road. The usage error's text ("--device needs a path",
// "tcp://host: no port after the host"), or "" with `address` set.
std::string ParseDeviceArgument(const char* text, PortAddress& address);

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
