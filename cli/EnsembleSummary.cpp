#include "EnsembleSummary.h"

#include <algorithm>
#include <vector>

#include "EnsembleMembers.h"
#include "EnsembleRun.h"
#include "TextFormat.h"

namespace {

using Row = std::vector<std::string>;

// The columns a cell takes: its characters, a label being UTF-8.
size_t Columns(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

bool AnyLabel(const EnsembleRun& run) {
  for (const EnsembleMonitor& m : run.Monitors())
    if (!m.label.empty()) return true;
  return false;
}

// The label column after the port's, where a monitor of the set has a label.
void AddLabelColumn(const EnsembleRun& run, std::vector<Row>& rows) {
  if (!AnyLabel(run)) return;
  rows[0].insert(rows[0].begin() + 1, "Label");
  for (size_t r = 1; r < rows.size(); ++r) {
    const std::string& label = run.Monitors()[run.Order()[r - 1]].label;
    rows[r].insert(rows[r].begin() + 1, label.empty() ? "-" : label);
  }
}

std::string ChangesColumn(const EnsembleMemberOutcome& outcome) {
  const std::string text = ChangesColumnText(outcome.changes, !outcome.logFile.empty());
  return text.empty() ? "-" : text;
}

// The identity columns of a monitor; "-" where there is nothing to show. A read-out stopped
// half-way left no record; its position came with its events.
Row IdentityColumns(const EnsembleRun& run, size_t i) {
  const EnsembleMemberOutcome& outcome = run.Outcomes()[i];
  const ReadoutRecord& r = outcome.record;
  Row row = {run.Monitors()[i].name,
             r.info[kInfoPosition].empty() ? outcome.position : r.info[kInfoPosition],
             r.Type(),
             r.Serial(),
             r.info[kInfoFpga],
             r.info[kInfoBoot],
             r.info[kInfoAppl],
             r.info[kInfoTest]};
  for (size_t c = 1; c < row.size(); ++c)
    if (row[c].empty()) row[c] = "-";
  return row;
}

// `text` broken at blanks into lines of at most `width` characters (a word longer than that
// stands alone); the lines after the first begin with `indent` blanks.
std::string Wrap(const std::string& text, size_t width, size_t indent) {
  std::string out;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n" + std::string(indent, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return out + line;
}

// Rows as a table, each column as wide as its widest cell, `gaps[c]` blanks after column c; the
// last column is not padded, and wraps at a word where the line would pass `columns`. The text
// of each row, with its line end.
std::vector<std::string> Table(const std::vector<Row>& rows, const std::vector<size_t>& gaps, size_t columns) {
  std::vector<size_t> width(rows.front().size(), 0);
  for (const Row& row : rows)
    for (size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], Columns(row[c]));
  size_t lastStart = 0;
  for (size_t c = 0; c + 1 < width.size(); ++c) lastStart += width[c] + gaps[c];
  // Wrapping into a sliver would help no one.
  const size_t lastWidth = std::max<size_t>(columns > lastStart ? columns - lastStart : 0, 20);
  std::vector<std::string> out;
  for (const Row& row : rows) {
    std::string line;
    for (size_t c = 0; c + 1 < row.size(); ++c) line += row[c] + std::string(width[c] - Columns(row[c]) + gaps[c], ' ');
    line += Wrap(row.back(), lastWidth, lastStart);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out.push_back(line + "\n");
  }
  return out;
}

// One line per monitor, everything on it.
std::string WideTable(const EnsembleRun& run, size_t columns) {
  std::vector<Row> rows = {
      {"Port", "Position", "Model", "Serial", "FPGA", "BOOT", "APPL", "TEST", "Log file", "Changes", "Read-out"}};
  for (size_t i : run.Order()) {
    const EnsembleMemberOutcome& outcome = run.Outcomes()[i];
    Row row = IdentityColumns(run, i);
    row.insert(row.end(), {outcome.logFile.empty() ? "-" : outcome.logFile, ChangesColumn(outcome), outcome.ending});
    rows.push_back(std::move(row));
  }
  AddLabelColumn(run, rows);
  std::string out;
  for (const std::string& line : Table(rows, std::vector<size_t>(rows.front().size(), 2), columns)) out += line;
  return out;
}

// The identity and how the read-out ended on one line, the log and its changes on the next:
// the common set fits 80 columns.
std::string NarrowTable(const EnsembleRun& run, size_t columns) {
  std::vector<Row> rows = {{"Port", "Position", "Model", "Serial", "FPGA", "BOOT", "APPL", "TEST", "Read-out"}};
  for (size_t i : run.Order()) {
    Row row = IdentityColumns(run, i);
    row.push_back(run.Outcomes()[i].ending);
    rows.push_back(std::move(row));
  }
  // The version columns one blank apart.
  std::vector<size_t> gaps = {2, 2, 2, 2, 1, 1, 1, 2, 0};
  size_t indent = 0;
  for (const Row& row : rows) indent = std::max(indent, row[0].size());
  indent += 2;
  // The labels in a column of their own where the lines still fit, else each on a line of its
  // own under its monitor's.
  bool labelLines = false;
  if (AnyLabel(run)) {
    std::vector<Row> labelled = rows;
    AddLabelColumn(run, labelled);
    std::vector<size_t> labelledGaps = gaps;
    labelledGaps.insert(labelledGaps.begin(), 2);
    size_t lastStart = 0;
    for (size_t c = 0; c + 1 < labelled.front().size(); ++c) {
      size_t width = 0;
      for (const Row& row : labelled) width = std::max(width, Columns(row[c]));
      lastStart += width + labelledGaps[c];
    }
    // The last column wraps at words into no less than 20 characters.
    size_t last = 0;
    for (const Row& row : labelled) last = std::max(last, std::min<size_t>(Columns(row.back()), 20));
    labelLines = lastStart + last > columns;
    if (!labelLines) {
      rows = std::move(labelled);
      gaps = std::move(labelledGaps);
    }
  }
  const std::vector<std::string> table = Table(rows, gaps, columns);
  // Under each monitor's line, its log.
  std::string out = table[0];
  for (size_t r = 1; r < rows.size(); ++r) {
    out += table[r];
    const EnsembleMemberOutcome& outcome = run.Outcomes()[run.Order()[r - 1]];
    const std::string& label = run.Monitors()[run.Order()[r - 1]].label;
    if (labelLines && !label.empty())
      out += std::string(indent, ' ') + Wrap(label, columns > indent ? columns - indent : 20, indent) + "\n";
    if (outcome.logFile.empty()) continue;
    std::string log = "Log file " + outcome.logFile;
    if (!outcome.changes.notALog.empty())
      log += ", replacing a file that is not a log";
    else if (!outcome.changes.earlierLog)
      log += ", new";
    else
      // %zu is not in every Windows C runtime's printf.
      log += ", " + std::to_string(outcome.changes.differences.size()) + " change" +
             (outcome.changes.differences.size() == 1 ? "" : "s") + " since the last read-out";
    out += std::string(indent, ' ') + Wrap(log, columns > indent ? columns - indent : 20, indent) + "\n";
  }
  return out;
}

// Where each monitor's cable goes: its USB adapter as --list-ports shows it, and where the
// adapter is now when its device went away, wrapped at `columns`. Empty when no monitor is on a
// USB adapter.
std::string AdaptersText(const EnsembleRun& run, size_t columns) {
  size_t width = 0;
  for (const EnsembleMonitor& m : run.Monitors())
    if (m.usb.Known() || !m.stableName.empty()) width = std::max(width, m.name.size());
  if (width == 0) return std::string();
  const std::string indent(width + 2, ' ');
  const size_t room = columns > indent.size() + 20 ? columns - indent.size() : 20;
  std::string text = "\nAdapters:\n";
  for (size_t i : run.Order()) {
    const EnsembleMonitor& m = run.Monitors()[i];
    if (!m.usb.Known() && m.stableName.empty()) continue;
    text += StringPrintf("%-*s  ", static_cast<int>(width), m.name.c_str()) +
            Wrap(m.usb.Description(), room, indent.size()) + "\n";
    if (!m.stableName.empty()) text += indent + m.stableName + "\n";
    const std::string whereabouts = AdapterWhereabouts(m);
    if (!whereabouts.empty()) text += indent + Wrap(whereabouts, room, indent.size()) + "\n";
  }
  return text;
}

// Where each monitor on a network serial server is reached: its address. Empty when none is.
std::string NetworkPortsText(const EnsembleRun& run) {
  size_t width = 0;
  for (const EnsembleMonitor& m : run.Monitors())
    if (IsNetworkMonitor(m)) width = std::max(width, m.name.size());
  if (width == 0) return std::string();
  std::string text = "\nNetwork ports:\n";
  for (size_t i : run.Order()) {
    const EnsembleMonitor& m = run.Monitors()[i];
    if (IsNetworkMonitor(m))
      text += StringPrintf("%-*s  %s\n", static_cast<int>(width), m.name.c_str(), m.device->Text().c_str());
  }
  return text;
}

// Each monitor against its approved log, the approved monitors not read out and the approved
// logs that are unusable; "" without an approved folder.
std::string ApprovedText(const EnsembleRun& run, size_t width) {
  if (!run.Audit()) return std::string();
  const ApprovalAudit& audit = *run.Audit();
  std::string text = "\nAgainst the approved configuration (" + run.Approved()->path + "):\n";
  bool any = false;
  for (size_t i : run.Order()) {
    const ApprovalDrift& drift = audit.drifts[i];
    const std::string lines = DriftText(drift, run.Outcomes()[i].record);
    if (lines.empty() || (drift.state == ApprovalDrift::State::Same && drift.unknown.empty() && !drift.rowsNotRead))
      continue;
    any = true;
    if (drift.state == ApprovalDrift::State::NotApproved || drift.state == ApprovalDrift::State::Unusable)
      text += Wrap(run.Label(i) + ": " + lines.substr(0, lines.size() - 1), width, 2) + "\n";
    else
      text += Wrap(run.Label(i) + ":", width, 2) + "\n" + lines;
  }
  for (size_t n : audit.notRead) {
    any = true;
    text += Wrap("Approved, not read out: " + ApprovedNotReadText(run.Approved()->logs[n]), width, 2) + "\n";
  }
  for (const UnusableApproval& u : audit.unusable) {
    // One a monitor's line names already.
    if (std::any_of(audit.drifts.begin(), audit.drifts.end(), [&](const ApprovalDrift& d) {
          return d.state == ApprovalDrift::State::Unusable && d.unusable == u.reason;
        }))
      continue;
    any = true;
    text += Wrap("Unusable approved log: " + u.reason, width, 2) + "\n";
  }
  if (!any) text += "no differences\n";
  return text;
}

}  // namespace

std::string EnsembleSummaryText(const EnsembleRun& run, int columns) {
  const size_t width = columns > 0 ? static_cast<size_t>(columns) : 80;
  // The wide table where each of its lines fits, else the narrow one.
  std::string text = WideTable(run, SIZE_MAX);
  size_t longest = 0;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    longest = std::max(longest, end - at);
  }
  if (longest > width) text = NarrowTable(run, width);
  text += AdaptersText(run, width);
  text += NetworkPortsText(run);

  text += "\nSet checks:\n";
  if (run.Findings().empty()) text += "no differences\n";
  for (const EnsembleFinding& f : run.Findings()) text += Wrap(f.summary, width, 2) + "\n";
  for (size_t i : run.Order()) {
    const EnsembleMemberOutcome& outcome = run.Outcomes()[i];
    if (!outcome.changes.notALog.empty()) {
      text += "\n" + Wrap(run.Label(i) + ", the file its log replaced: " + outcome.changes.notALog, width, 2) + "\n";
    } else if (outcome.changes.earlierLog && !outcome.changes.differences.empty()) {
      text += "\n" + Wrap(run.Label(i) + ", changes since the last read-out:", width, 2) + "\n" +
              DifferenceTableText(outcome.changes.differences);
    }
  }
  return text + ApprovedText(run, width);
}
