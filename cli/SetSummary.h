#pragma once

#include <string>

class SetRun;

// The set's summary as the console prints it after a run: one row per monitor in summary order,
// the set checks, and each monitor's changes since its last read-out. `columns` is the width to
// fit (the terminal's, or 80).
std::string SetSummaryText(const SetRun& run, int columns);
