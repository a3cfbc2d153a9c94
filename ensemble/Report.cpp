/*
 * Runs the set checks over the monitors, then assembles the HTML page section by section in
 * m_html. The constructor derives the findings, flagged monitors and differing rows that the
 * sections look up, so it does the checking and Build only writes. Build appends to m_html without
 * clearing it, so one builder makes one page. The free functions around it fill in a monitor's
 * history, word the time line and save the page.
 */
#include "Report.h"

#include <ctime>
#include <utility>

#include "EnsembleLogs.h"
#include "FileReplacement.h"
#include "History.h"
#include "LocalTime.h"
#include "ReportBuilder.h"

namespace {

std::string Count(size_t n, const char* noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

}  // namespace

ReportBuilder::ReportBuilder(const std::vector<ReportMonitor>& monitors, const std::string& madeAt,
                             const ReportApproval* approval)
    : m_monitors(monitors), m_madeAt(madeAt), m_approval(approval) {
  // Same order as monitors, so the indices in f.odd also number the monitors of the page.
  std::vector<EnsembleMember> set;
  set.reserve(monitors.size());
  for (const ReportMonitor& m : monitors) set.push_back(m.member);
  m_findings = CheckSet(set);
  for (const EnsembleFinding& f : m_findings) {
    for (size_t i : f.odd) m_flagged.insert(i);
    if (f.kind == FindingKind::GlobalParameter) m_differingRows.insert(f.row);
  }
}

std::string ReportBuilder::Build() {
  Head();
  m_html.Raw("<body><main>\n");
  Header();
  Plan();
  Checks();
  Approved();
  Monitors();
  History();
  Matrix();
  m_html.Raw("</main></body></html>\n");
  return m_html.Str();
}

void ReportBuilder::Header() {
  m_html.Raw("<header><h1>Orv monitor set-up</h1><p class=\"made\">")
      .Raw(Count(m_monitors.size(), "monitor") + ", ")
      .Raw(m_findings.empty() ? std::string("no differences") : Count(m_findings.size(), "finding"))
      .Raw(" &middot; ")
      .Text(m_madeAt)
      .Raw("</p></header>\n");
}

std::string BuildReport(const std::vector<ReportMonitor>& monitors, const std::string& madeAt,
                        const ReportApproval* approval) {
  // The builder refers to monitors and approval without copying them; both outlive this temporary,
  // and the page is returned by value.
  return ReportBuilder(monitors, madeAt, approval).Build();
}

void AddHistory(ReportMonitor& monitor, const std::string& logPath) {
  // "logs/a.txt" splits into "logs" and "a.txt"; a bare "a.txt" gets the folder "." and keeps its
  // whole name.
  const size_t slash = logPath.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "." : logPath.substr(0, slash);
  const EarlierReadout earlier =
      EarlierReadoutOf(folder, logPath.substr(slash == std::string::npos ? 0 : slash + 1), monitor.member.record);
  monitor.readOutBefore = earlier.time;
  monitor.changesSince.clear();
  for (const RecordDifference& d : earlier.differences) monitor.changesSince.push_back(ShortDifferenceText(d));
}

std::string ReportMadeText(const std::string& program) {
  return "made " + LocalTimeText(std::time(nullptr)) + " by " + program;
}

bool WriteReportPage(const std::string& path, const std::string& html) {
  // Stops at the first step that fails, so Commit is reached only after a successful Write.
  FileReplacement page(path);
  return page.Begin() && page.Write(html) && page.Commit();
}
