#pragma once

// The report page as it is built, part by part: the style sheet (ReportStyle.cpp), the plan
// (ReportPlan.cpp), the tables (ReportTables.cpp), the page around them (Report.cpp). Only
// these files include it.

#include <set>
#include <string>
#include <vector>

#include "EnsembleChecks.h"
#include "HtmlText.h"
#include "Report.h"

class ReportBuilder {
 public:
  ReportBuilder(const std::vector<ReportMonitor>& monitors, const std::string& madeAt,
                const ReportApproval* approval = nullptr);
  std::string Build();

 private:
  const ReadoutRecord& RecordOf(size_t i) const { return m_monitors[i].member.record; }
  bool Flagged(size_t i) const { return m_flagged.count(i) != 0; }

  // The page's head with its style sheet.
  void Head();
  void Header();
  // ---- plan ----
  void Symbol(size_t monitor, int x, int y);
  void Plan();
  // ---- findings, monitors, matrix ----
  void Checks();
  // Against the approved configuration, with an approval only.
  void Approved();
  bool Labelled() const;
  void Number(size_t i);
  void Cell(const char* label, const std::string& text, const char* cls = nullptr);
  // The file name first, its folder below it, broken only after a slash.
  void SourceCell(const std::string& path);
  void Monitors();
  // When each monitor was read out before and what changed since, from its log's history.
  void History();
  void Matrix();
  // The row's name from the first monitor that read it.
  std::string LabelOf(int row) const;

  const std::vector<ReportMonitor>& m_monitors;
  std::string m_madeAt;
  const ReportApproval* m_approval;
  std::vector<EnsembleFinding> m_findings;
  std::set<size_t> m_flagged;
  std::set<int> m_differingRows;
  HtmlBuilder m_html;
};

// An empty text as a dash, so that a cell never stands empty.
inline std::string TextOrDash(const std::string& text) { return text.empty() ? std::string("\xE2\x80\x94") : text; }
