#pragma once

#include <string>

class SetRun;

// The set as one JSON document, after its run: "monitors", each monitor's own --json document
// in summary order with the set's fields added (port, device, logFile, ended, exitStatus,
// changesSinceLastReadout), and "findings" with every monitor and value. Ends with a line end.
std::string SetJsonText(const SetRun& run);
