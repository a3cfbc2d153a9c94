#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Approval.h"
#include "EnsembleChecks.h"

// One monitor of a report.
struct ReportMonitor {
  EnsembleMember member;   // its label in the set checks, and its record (source: log path or port)
  std::string sourceTime;  // the source file's modification time with its zone; "" where there is none
  // When the monitor was read out before its log (the newest log kept in the history of the log's
  // folder), with its zone; "" where history holds none. Then what changed since: "Volume 100 -> 90".
  std::string readOutBefore;
  std::vector<std::string> changesSince;
  std::string label;  // what the technician calls it (a set file's label, UTF-8); "" for none
  // Against its approved log, when the page compares with an approved folder.
  std::optional<ApprovalDrift> drift;
};

// What a page that compares with an approved folder shows beyond each monitor's drift.
struct ReportApproval {
  std::string folder;
  std::vector<std::string> notRead;  // the approved monitors not read out: "Orv L50 4102.txt (R Front)"
  std::vector<UnusableApproval> unusable;
};

// Fills readOutBefore and changesSince of `monitor` from the history of its log at `logPath`.
void AddHistory(ReportMonitor& monitor, const std::string& logPath);

// One self-contained HTML page of a set of monitors: a plan of the set-up seen from above, the
// set checks (CheckSet), the monitors and the matrix of their 49 parameters. Inline CSS and
// SVG only, so the page asks for nothing outside itself; readable without script, on a narrow
// screen and printed on A4. Every text from the monitors is escaped. `madeAt` says when and by
// what the page was made. With `approval`, a section "Against the approved configuration" shows
// each monitor's approved and current values side by side, the monitors without an approved
// log, the approved ones not read out and the unusable approved logs. A label column shows
// where a monitor has a label.
std::string BuildReport(const std::vector<ReportMonitor>& monitors, const std::string& madeAt,
                        const ReportApproval* approval = nullptr);

// The page's `madeAt` for a page made now by `program`:
// "made 2026-12-15 10:20:31 +01:00 by veltrask-cli".
std::string ReportMadeText(const std::string& program);

// Writes the page to `path` through the same safe replacement as a log: the earlier file stays
// whole until the new one is on the disk. False when it could not be written.
bool WriteReportPage(const std::string& path, const std::string& html);
