#pragma once

#include <string>
#include <vector>

#include "EnsembleChecks.h"

// One monitor of a report.
struct ReportMonitor {
  EnsembleMember member;   // its label in the set checks, and its record (source: log path or port)
  std::string sourceTime;  // the source file's modification time with its zone; "" where there is none
  // When the monitor was read out before its log (the newest log kept in the history of the log's
  // folder), with its zone; "" where history holds none. Then what changed since: "Volume 100 -> 90".
  std::string readOutBefore;
  std::vector<std::string> changesSince;
};

// Fills readOutBefore and changesSince of `monitor` from the history of its log at `logPath`.
void AddHistory(ReportMonitor& monitor, const std::string& logPath);

// One self-contained HTML page of a set of monitors: a plan of the set-up seen from above, the
// set checks (CheckSet), the monitors and the matrix of their 49 parameters. Inline CSS and
// SVG only, so the page asks for nothing outside itself; readable without script, on a narrow
// screen and printed on A4. Every text from the monitors is escaped. `madeAt` says when and by
// what the page was made.
std::string BuildReport(const std::vector<ReportMonitor>& monitors, const std::string& madeAt);

// The page's `madeAt` for a page made now by `program`:
// "made 2026-12-15 10:20:31 +01:00 by veltrask-cli".
std::string ReportMadeText(const std::string& program);

// Writes the page to `path` through the same safe replacement as a log: the earlier file stays
// whole until the new one is on the disk. False when it could not be written.
bool WriteReportPage(const std::string& path, const std::string& html);
