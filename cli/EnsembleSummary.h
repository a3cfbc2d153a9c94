#pragma once

#include <string>

class EnsembleRun;

// The set's summary as the console prints it after a run: one row per monitor in summary order,
// the set checks, and each monitor's changes since its last read-out. `columns` is the width to
// fit (the terminal's, or 80).
std::string EnsembleSummaryText(const EnsembleRun& run, int columns);
