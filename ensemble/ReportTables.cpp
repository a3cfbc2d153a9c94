// The report's tables: the set checks, the monitors, what changed since the last read-out and
// the matrix of their parameters.
#include "Names.h"
#include "ParameterFormat.h"
#include "ReportBuilder.h"
#include "TextFormat.h"

// Lists the summaries of the findings made in the constructor, in their order. The same findings
// set the flags in Number, so this list and the flagged numbers agree.
void ReportBuilder::Checks() {
  m_html.Raw("<section class=\"checks\"><h2>Set checks</h2>\n");
  if (m_findings.empty()) {
    m_html.Raw("<p class=\"ok\">no differences</p>");
  } else {
    m_html.Raw("<ul class=\"findings\">\n");
    for (const EnsembleFinding& f : m_findings) m_html.Raw("<li>").Text(f.summary).Raw("</li>\n");
    m_html.Raw("</ul>");
  }
  m_html.Raw("</section>\n");
}

// One labelled monitor is enough to give the whole table a label column; monitors without a label
// then show a dash in it.
bool ReportBuilder::Labelled() const {
  for (const ReportMonitor& m : m_monitors)
    if (!m.label.empty()) return true;
  return false;
}

// Each monitor's changes from its approved log with both values side by side and the rows with
// no value to compare, then what could not be compared at all.
void ReportBuilder::Approved() {
  // No approval means no section at all, not an empty one.
  if (m_approval == nullptr) return;
  m_html.Raw("<section class=\"monitors\"><h2>Against the approved configuration</h2>\n<p class=\"made\">")
      .Text(m_approval->folder)
      .Raw("</p>\n");
  // Set as soon as a row or a list entry is written; if it is still false at the end, the section
  // says there are no differences.
  bool any = false;
  std::string notApproved;
  m_html.Raw(
      "<table><thead><tr><th>#</th><th>Monitor</th><th>Row</th><th>Approved</th><th>Now</th></tr></thead>\n"
      "<tbody>\n");
  for (size_t i = 0; i < m_monitors.size(); ++i) {
    const ReportMonitor& m = m_monitors[i];
    // Monitors without a drift are left out but still count in i, so the numbers shown match the
    // monitor list and may have gaps.
    if (!m.drift) continue;
    const std::string name = m.member.label;
    // Writes one table row for the current monitor and sets `any`. The class applies to both value
    // cells, so a changed value is marked on the approved and the current side alike; nullptr
    // leaves them plain.
    const auto row = [&](const std::string& what, const std::string& approved, const std::string& now,
                         const char* cls) {
      any = true;
      m_html.Raw(StringPrintf("<tr><td data-label=\"#\"><span class=\"num\">%d</span></td>", static_cast<int>(i + 1)));
      Cell("Monitor", name, "long");
      Cell("Row", what, "long");
      Cell("Approved", approved, cls);
      Cell("Now", now, cls);
      m_html.Raw("</tr>\n");
    };
    switch (m.drift->state) {
      // One row for each difference, so a monitor with three changed values takes three rows, each
      // repeating its number and name.
      case ApprovalDrift::State::Changed:
        for (const RecordDifference& d : m.drift->differences)
          row(TrimRight(TrimLeft(d.label)), TextOrNone(d.oldText), TextOrNone(d.newText), "differs");
        break;
      // With nothing to compare against, the current identity stands in the "Now" column and the
      // approved side is a dash.
      case ApprovalDrift::State::NotApproved:
        row("no approved log", "\xE2\x80\x94", MonitorIdentityText(RecordOf(i)), nullptr);
        break;
      case ApprovalDrift::State::Unusable:
        // The reason takes the place of the approved value; the empty current value becomes a dash
        // in Cell.
        row("approved log unusable", m.drift->unusable, "", nullptr);
        break;
      // These states add no row of their own, but the check for unknown values after the switch
      // still runs for them.
      case ApprovalDrift::State::Same:
      case ApprovalDrift::State::NotIdentified:
        break;
    }
    // A value missing on one side is not a change, but what could not be compared is named.
    const std::string unknown = UnknownText(*m.drift);
    // This goes through row() and so sets `any`: a monitor with values that could not be compared
    // keeps the section from reporting no differences.
    if (!unknown.empty()) row(unknown + " (no value to compare)", "\xE2\x80\x94", "\xE2\x80\x94", nullptr);
  }
  m_html.Raw("</tbody></table>\n");
  // These two lists are not tied to a row of the table, so either can be the only content of the
  // section; each therefore sets `any` itself.
  if (!m_approval->notRead.empty()) {
    any = true;
    m_html.Raw("<p>Approved, not read out:</p><ul class=\"findings\">\n");
    for (const std::string& name : m_approval->notRead) m_html.Raw("<li>").Text(name).Raw("</li>\n");
    m_html.Raw("</ul>\n");
  }
  if (!m_approval->unusable.empty()) {
    any = true;
    m_html.Raw("<p>Unusable approved logs:</p><ul class=\"findings\">\n");
    for (const UnusableApproval& u : m_approval->unusable) m_html.Raw("<li>").Text(u.reason).Raw("</li>\n");
    m_html.Raw("</ul>\n");
  }
  if (!any) m_html.Raw("<p class=\"ok\">no differences</p>\n");
  m_html.Raw("</section>\n");
}

// Indices start at 0 and the page counts from 1, so monitor 0 shows as 1, as in the plan. A
// monitor that a finding names as odd gets the extra class "flag".
void ReportBuilder::Number(size_t i) {
  m_html.Raw(StringPrintf("<span class=\"num%s\">%d</span>", Flagged(i) ? " flag" : "", static_cast<int>(i + 1)));
}

// Only `text` is escaped. `label` and `cls` go into the markup as they are, so they must be fixed
// strings from the code. With a null `cls` the three class pieces are empty and the attribute is
// left out.
void ReportBuilder::Cell(const char* label, const std::string& text, const char* cls) {
  m_html
      .Raw(StringPrintf("<td data-label=\"%s\"%s%s%s>", label, cls ? " class=\"" : "", cls ? cls : "", cls ? "\"" : ""))
      .Text(TextOrDash(text))
      .Raw("</td>");
}

// The file name first, its folder below it, broken only after a slash.
void ReportBuilder::SourceCell(const std::string& path) {
  // Without a slash this is npos, and npos + 1 wraps to 0, so the whole path is taken as the file
  // name and the folder part is skipped.
  const size_t slash = path.find_last_of("/\\");
  m_html.Raw("<td data-label=\"Source\" class=\"file\">").Text(TextOrDash(path.substr(slash + 1)));
  if (slash != std::string::npos) {
    m_html.Raw("<span class=\"dir\">");
    size_t start = 0;
    // Each round writes one piece up to and including its slash, then a break opportunity. For
    // "a/b/c.txt" the last slash is at 3: the pieces are "a/" and "b/", after which start is 4 and
    // the loop ends before the file name.
    for (size_t at = path.find_first_of("/\\"); start <= slash; at = path.find_first_of("/\\", start)) {
      m_html.Text(path.substr(start, at + 1 - start)).Raw("<wbr>");
      start = at + 1;
    }
    m_html.Raw("</span>");
  }
  m_html.Raw("</td>");
}

void ReportBuilder::Monitors() {
  m_html.Raw("<section class=\"monitors\"><h2>Monitors</h2>\n<table><thead><tr><th>#</th>");
  // Without labels the table stays as it was.
  const bool labelled = Labelled();
  if (labelled) m_html.Raw("<th>Label</th>");
  m_html.Raw(
      "<th>Position</th><th>Model</th><th>Serial</th><th>FPGA</th><th>BOOT</th><th>APPL</th><th>TEST</th>"
      "<th>Source</th><th>Modified</th></tr></thead>\n<tbody>\n");
  for (size_t i = 0; i < m_monitors.size(); ++i) {
    const ReadoutRecord& r = RecordOf(i);
    m_html.Raw("<tr><td data-label=\"#\">");
    Number(i);
    m_html.Raw("</td>");
    if (labelled) Cell("Label", m_monitors[i].label, "long");
    Cell("Position", r.Position(), "long");
    Cell("Model", r.Type(), "long");
    Cell("Serial", r.Serial());
    Cell("FPGA Ver.", r.info[kInfoFpga]);
    Cell("BOOT Ver.", r.info[kInfoBoot]);
    Cell("APPL Ver.", r.info[kInfoAppl]);
    Cell("TEST Ver.", r.info[kInfoTest]);
    SourceCell(r.source);
    Cell("Modified", m_monitors[i].sourceTime, "time");
    m_html.Raw("</tr>\n");
  }
  m_html.Raw("</tbody></table></section>\n");
}

// When each monitor was read out before and what changed since, from its log's history.
void ReportBuilder::History() {
  m_html.Raw(
      "<section class=\"monitors\"><h2>Since the last read-out</h2>\n<table><thead><tr><th>#</th>"
      "<th>Position</th><th>Serial</th><th>Read out before</th><th>Changed since</th></tr></thead>\n<tbody>\n");
  // Every monitor gets a row, including those without an earlier log, so the table has the same
  // numbering as the monitor list.
  for (size_t i = 0; i < m_monitors.size(); ++i) {
    const ReportMonitor& m = m_monitors[i];
    // Numbered as in the list, not flagged again: the set checks are not about history.
    m_html.Raw(StringPrintf("<tr><td data-label=\"#\"><span class=\"num\">%d</span></td>", static_cast<int>(i + 1)));
    Cell("Position", RecordOf(i).Position(), "long");
    Cell("Serial", RecordOf(i).Serial());
    // An empty readOutBefore means that no earlier log was found, and is spelled out here instead
    // of being left to the dash of Cell.
    Cell("Read out before", m.readOutBefore.empty() ? "no earlier log in history" : m.readOutBefore, "time");
    m_html.Raw("<td data-label=\"Changed since\" class=\"long\">");
    // A dash says there was nothing to compare with, "no changes" that an earlier log was compared
    // and matched. Keep the two apart, as an empty changesSince alone does not tell which it is.
    if (m.readOutBefore.empty())
      m_html.Text(TextOrDash(""));
    else if (m.changesSince.empty())
      m_html.Text("no changes");
    // The break goes before each entry but the first, so two changes have one break between them.
    for (size_t c = 0; c < m.changesSince.size(); ++c) m_html.Raw(c > 0 ? "<br>" : "").Text(m.changesSince[c]);
    m_html.Raw("</td></tr>\n");
  }
  m_html.Raw("</tbody></table></section>\n");
}

void ReportBuilder::Matrix() {
  m_html.Raw("<section><h2>Parameters</h2>\n<div class=\"wide\"><table class=\"matrix\"><thead><tr><th>Row</th>");
  for (size_t i = 0; i < m_monitors.size(); ++i) {
    m_html.Raw("<th>");
    Number(i);
    // Here the label is added per column, so unlike the monitor table a missing label leaves no
    // dash.
    if (!m_monitors[i].label.empty()) m_html.Raw("<br>").Text(m_monitors[i].label);
    m_html.Raw("<br>").Text(TextOrDash(RecordOf(i).Position())).Raw("<span class=\"ser\"><br>");
    m_html.Text(TextOrDash(RecordOf(i).Serial())).Raw("</span></th>");
  }
  m_html.Raw("</tr></thead>\n<tbody>\n");
  // The section headings span the row-name column plus one column for each monitor: 4 for three
  // monitors.
  const std::string span = " colspan=\"" + std::to_string(m_monitors.size() + 1) + "\"";
  for (int row = 0; row < kParameterCount; ++row) {
    // The global parameters come first, so a heading is due at row 0 and again at the first row
    // after them.
    if (row == 0 || row == kGlobalParameterCount)
      m_html.Raw("<tr class=\"part\"><th" + span + ">")
          .Raw(std::string(ParameterSection(row)) + " parameters")
          .Raw("</th></tr>\n");
    // Only rows named by a GlobalParameter finding are in m_differingRows; differences in other
    // rows are not highlighted.
    m_html.Raw(m_differingRows.count(row) ? "<tr class=\"differs\"><th>" : "<tr><th>")
        .Text(RowNumberText(row) + LabelOf(row))
        .Raw("</th>");
    for (size_t i = 0; i < m_monitors.size(); ++i) {
      const ReadoutRecord& r = RecordOf(i);
      // Must come before the access to r.rows: a monitor whose parameters were not read shows a
      // dash in its whole column.
      if (!r.parametersRead) {
        m_html.Raw("<td class=\"none\">\xE2\x80\x94</td>");
        continue;
      }
      const ReadoutRow& cell = r.rows[static_cast<size_t>(row)];
      // A row the read-out got no value for is marked, with why where that is known; a text
      // that does not convert (a log of another version) shows as "?", greyed.
      if (cell.noValue) {
        m_html.Raw("<td class=\"novalue\" title=\"").Text(NoValueReasonText(*cell.noValue)).Raw("\">?</td>");
        continue;
      }
      m_html.Raw(cell.value ? "<td>" : "<td class=\"none\">").Text(cell.value ? cell.text : "?").Raw("</td>");
    }
    m_html.Raw("</tr>\n");
  }
  m_html.Raw("</tbody></table></div></section>\n");
}

// The row's name from the first monitor that read it.
std::string ReportBuilder::LabelOf(int row) const {
  // Monitors whose parameters were not read are passed over. If none was read the name is empty,
  // and the matrix shows the row number text alone.
  for (size_t i = 0; i < m_monitors.size(); ++i)
    if (RecordOf(i).parametersRead) return RecordOf(i).rows[static_cast<size_t>(row)].label;
  return std::string();
}
