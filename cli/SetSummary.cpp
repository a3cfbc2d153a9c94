/*
 * Builds the plain text that sums up a set's run. SetSummaryText joins the table, the set checks
 * and then a block for each monitor whose log comparison has something to tell. Table and blocks
 * both walk run.Order(), whose entries index Monitors() and Outcomes() alike, so they list the
 * monitors in the same sequence.
 */
#include "SetSummary.h"

#include <algorithm>
#include <vector>

#include "SetRun.h"
#include "TextFormat.h"

namespace {

std::string ChangesColumn(const SetMemberOutcome& o) {
  // A reason why the replaced file is no log goes before the other cases, because a count would
  // mean nothing then. "0" is shown only when an earlier log was compared and nothing differed.
  if (!o.changes.notALog.empty()) return "not a log";
  if (!o.changes.earlierLog) return o.logFile.empty() ? "-" : "new";
  return std::to_string(o.changes.differences.size());
}

std::string SummaryTable(const SetRun& run) {
  const std::vector<std::string> head = {"Port", "Position", "Model",    "Serial",  "FPGA",    "BOOT",
                                         "APPL", "TEST",     "Log file", "Changes", "Read-out"};
  std::vector<std::vector<std::string>> rows = {head};
  for (size_t i : run.Order()) {
    const SetMemberOutcome& o = run.Outcomes()[i];
    const ReadoutRecord& r = o.record;
    // A read-out stopped half-way left no record; its position came with its events.
    rows.push_back({run.Monitors()[i].name, r.info[1].empty() ? o.position : r.info[1], r.info[0], r.info[2], r.info[3],
                    r.info[4], r.info[5], r.info[6], o.logFile, ChangesColumn(o), o.ending});
    // The port and the closing read-out column stay as they are, even when empty.
    for (size_t c = 1; c < rows.back().size() - 1; ++c)
      if (rows.back()[c].empty()) rows.back()[c] = "-";
  }
  std::vector<size_t> width(head.size(), 0);
  for (const auto& row : rows)
    for (size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    // The last cell is not padded, and the spaces that an empty one leaves behind are trimmed.
    for (size_t c = 0; c < row.size(); ++c)
      line += c + 1 < row.size() ? StringPrintf("%-*s  ", static_cast<int>(width[c]), row[c].c_str()) : row[c];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

}  // namespace

std::string SetSummaryText(const SetRun& run, int /*columns*/) {
  std::string text = SummaryTable(run) + "\nSet checks:\n" + SetChecksText(run.Findings());
  for (size_t i : run.Order()) {
    const SetMemberOutcome& o = run.Outcomes()[i];
    if (!o.changes.notALog.empty()) {
      text += "\n" + run.Label(i) + ", the file its log replaced: " + o.changes.notALog + "\n";
    } else if (o.changes.earlierLog && !o.changes.differences.empty()) {
      text += "\n" + run.Label(i) + ", changes since the last read-out:\n" + DifferencesText(o.changes.differences);
    }
  }
  return text;
}
