/*
 * Checks the HTML report by building it from real log files and searching the page for exact
 * pieces of markup. Monitor runs a simulated read-out, reads the stored log back and returns one
 * entry of a set; the tests alter such entries where needed and pass them to BuildReport. The
 * pieces searched for include tags, classes and labels, so a change of the page's markup has to be
 * followed here. MatrixRow goes further and picks the cells of one matrix row apart, so that a
 * value can be tied to its monitor.
 */
#include "ConfigurationLog.h"
#include "Report.h"

#include <ctime>

#include <gtest/gtest.h>

#include "HtmlText.h"
#include "LocalTime.h"
#include "RecordingReadout.h"
#include "SimulatedReadout.h"
#include "TempFolder.h"
#include "TextFormat.h"

namespace {

// Makes a report entry from scenario settings, one "name=value" per line; an empty text gives the
// default monitor. The record takes the way through the log file, so it holds what a reader of the
// log gets. EXPECT is used because ASSERT cannot be used in a function that returns a value.
ReportMonitor Monitor(const std::string& settings) {
  Scenario scenario;
  std::string error;
  EXPECT_TRUE(ParseScenario(settings, scenario, error)) << error;
  // Local to the call, so the log has to be read back before the function returns.
  TempFolder folder;
  RecordingReadout readout;
  RunSimulatedReadout(scenario, folder.Str(), readout);
  ReportMonitor m;
  EXPECT_TRUE(ReadLogFile(folder.Str() + "/" + readout.m_szLogFileName, m.member.record, error)) << error;
  // The bare file name, as the folder is a temporary one. Label and time are set by hand to known
  // values, e.g. "L Front #1001", because the tests search for them.
  m.member.record.source = readout.m_szLogFileName;
  m.member.label = m.member.record.Position() + " #" + m.member.record.Serial();
  m.sourceTime = "2026-12-15 09:30:00 +01:00";
  return m;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // Moves on by one character after a hit, so overlapping matches count too: "aa" is found twice
  // in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Valid UTF-8 passes unchanged. A byte that is part of no valid sequence is read as Latin-1: 0xFC
// becomes "&#xFC;", while 0x80 to 0x9F are control characters there and become "&#xFFFD;". A cut
// sequence E2 82 thus gives one of each.
TEST(HtmlTextTest, EscapesMarkupAndKeepsText) {
  const struct {
    const char* label;
    // A std::string and not a char pointer, since one case holds a zero byte and gives its length
    // of 6 explicitly.
    std::string text;
    std::string html;
  } cases[] = {
      {"markup characters", "<a href='x'>\"&\"</a>", "&lt;a href=&#39;x&#39;&gt;&quot;&amp;&quot;&lt;/a&gt;"},
      {"UTF-8 kept", "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC", "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC"},
      {"8-bit code page read as Latin-1", "Gr\xFC\xDF", "Gr&#xFC;&#xDF;"},
      {"cut UTF-8 sequence", "a\xE2\x82", "a&#xE2;&#xFFFD;"},
      {"control characters", std::string("a\0b\x1B\x7F\x85", 6), "a&#xFFFD;b&#xFFFD;&#xFFFD;&#xFFFD;"},
      {"lead byte without its sequence", "\xC0\xAF", "&#xC0;&#xAF;"},
      {"the smallest two-byte sequence kept",
       "20\xC2\xB0"
       "C",
       "20\xC2\xB0"
       "C"},
      {"largest code point kept", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"a surrogate is no UTF-8", "\xED\xA0\x80", "&#xED;&#xA0;&#xFFFD;"},
      {"above U+10FFFF is no UTF-8", "\xF4\x90\x80\x80", "&#xF4;&#xFFFD;&#xFFFD;&#xFFFD;"},
      {"tab and line feed kept", "a\tb\nc", "a\tb\nc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(HtmlEscape(c.text), c.html);
  }
}

// A set with what a plan must show: monitors at their places, a shared place, a position
// outside the table, a difference in a global row and a row that did not convert.
TEST(ReportTest, EnsembleOnOnePage) {
  const std::vector<ReportMonitor> set = {
      Monitor("serial=1001\nposition=1\n"),
      Monitor("serial=1002\nposition=2\nparam.0=90\n"),
      Monitor("serial=1003\nposition=2\nmodel=23\n"),
      Monitor("serial=1004\nposition=44\nparam.20=zz\n"),
  };
  // The second argument is a free text that must turn up on the page, as checked further down.
  const std::string html = BuildReport(set, "made today");
  for (const char* serial : {"1001", "1002", "1003", "1004"}) EXPECT_NE(html.find(serial), std::string::npos);
  EXPECT_NE(html.find("<li>Volume: L Front #1001 100, R Front #1002 90, R Front #1003 100, 44 #1004 100</li>"),
            std::string::npos);
  // Two monitors on one position are reported as a finding, and the plan marks the place with the
  // number of monitors.
  EXPECT_NE(html.find("<li>Position R Front claimed by 2 monitors: R Front #1002, R Front #1003</li>"),
            std::string::npos);
  EXPECT_NE(html.find("<tr class=\"differs\"><th> 0 Volume</th>"), std::string::npos);
  // Volume is the one row marked as differing. The unreadable value in row 20 of monitor 4 is
  // reported as missing and not as a difference.
  EXPECT_EQ(Count(html, "class=\"differs\""), 1u);
  EXPECT_NE(html.find("R Front \xC3\x97"
                      "2</text>"),
            std::string::npos)
      << "a shared place says so";
  EXPECT_NE(html.find("class=\"p\">44</text>"), std::string::npos) << "a position outside the table is shown";
  EXPECT_NE(html.find(">Other positions</text>"), std::string::npos);
  EXPECT_NE(html.find("<rect x="), std::string::npos) << "the sub is a square";
  EXPECT_NE(html.find("<td class=\"novalue\" title=\"no value\">?</td>"), std::string::npos) << "row 20 of monitor 4";
  EXPECT_NE(html.find("<li>44 #1004 incomplete: 1 of 49 parameter rows have no value (row 20)</li>"),
            std::string::npos);
  EXPECT_NE(html.find(">2026-12-15 09:30:00 +01:00</td>"), std::string::npos);
  EXPECT_NE(html.find("made today"), std::string::npos);
  // Three monitors are flagged in two places each, which makes 6.
  EXPECT_EQ(Count(html, "class=\"num flag\""), 6u)
      << "monitors 2 and 3 stand out, and 4 lacks a value, in the list and the matrix";

  // Nothing is fetched from outside the file.
  for (const char* ref : {"src=", "href=", "url(", "@import", "http:", "https:", "<script", "<link"})
    EXPECT_EQ(html.find(ref), std::string::npos) << ref;
}

// With a single monitor there is nothing to compare: the page has to say so and must leave out the
// part for positions outside the plan.
TEST(ReportTest, OneMonitorAndNoDifferences) {
  const std::string html = BuildReport({Monitor("")}, "made today");
  EXPECT_NE(html.find("1 monitor, no differences"), std::string::npos);
  EXPECT_NE(html.find("<p class=\"ok\">no differences</p>"), std::string::npos);
  EXPECT_NE(html.find("class=\"p\">L Front</text>"), std::string::npos);
  EXPECT_EQ(html.find("Other positions"), std::string::npos);
}

// Against the approved configuration: a change shows both values, a monitor that left rows
// without a value has them named as not compared, and an approved monitor not read is listed.
TEST(ReportTest, ApprovedSectionNamesChangesAndRowsWithoutValue) {
  ReportMonitor changed = Monitor("serial=1\nparam.0=90\n");
  // The optional drift needs a value before its members can be set through the arrow. It is filled
  // by hand here, so the test covers how the page shows a comparison, not the comparison itself.
  changed.drift = ApprovalDrift{};
  changed.drift->state = ApprovalDrift::State::Changed;
  changed.drift->differences = {{" 0 Volume:", "100", "90"}};
  ReportMonitor incomplete = Monitor("serial=2\nposition=2\nstop_after_row=20\n");
  incomplete.drift = ApprovalDrift{};
  incomplete.drift->state = ApprovalDrift::State::Same;
  // Row 20 is the last one answered, so the 28 rows 21 to 48 have no value. Both lists are filled
  // alike, as text and as number, and the page is expected to join the run into "rows 21-48". The
  // state stays Same, so missing values must show even without a change.
  for (int row = 21; row < 49; ++row) {
    incomplete.drift->unknown.push_back(std::to_string(row));
    incomplete.drift->unknownRows.push_back(row);
  }
  // Names an approved monitor that is not among those read. The approval is passed by pointer; the
  // other tests leave it out.
  const ReportApproval approval{"approved", {"Orv L50 3.txt (Center)"}, {}};
  const std::string html = BuildReport({changed, incomplete}, "made today", &approval);
  // The leading blank of " 0 Volume:" is gone in the cell, so the text searched for starts with
  // the digit.
  EXPECT_NE(html.find("<td data-label=\"Row\" class=\"long\">0 Volume:</td><td data-label=\"Approved\" "
                      "class=\"differs\">100</td><td data-label=\"Now\" class=\"differs\">90</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<td data-label=\"Row\" class=\"long\">rows 21-48 (no value to compare)</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<li>Orv L50 3.txt (Center)</li>"), std::string::npos);
}

// The cells of the matrix row whose heading is `heading`, one per monitor, as "text" or
// "none:text" for a cell marked as holding no value.
std::vector<std::string> MatrixRow(const std::string& html, const std::string& heading) {
  // Stays empty when the heading is not found, which the callers notice as a wrong number of
  // cells.
  std::vector<std::string> cells;
  const size_t start = html.find("<th>" + heading + "</th>");
  if (start == std::string::npos) return cells;
  // Bounds the search to this row; without it the cells of the following rows would be collected
  // as well.
  const size_t end = html.find("</tr>", start);
  for (size_t at = html.find("<td", start); at < end; at = html.find("<td", at + 1)) {
    // The text starts after the end of the opening tag, whatever attributes it has, and runs to
    // the closing tag.
    const size_t open = html.find('>', at) + 1;
    const std::string text = html.substr(open, html.find("</td>", open) - open);
    const std::string marked = "<td class=\"none\">";
    const std::string noValue = "<td class=\"novalue\"";
    // The first form is compared as a whole tag, the second only up to its class, because a title
    // attribute follows. A cell <td class="novalue" title="no value">?</td> comes out as "none:?".
    const bool none = html.compare(at, marked.size(), marked) == 0 || html.compare(at, noValue.size(), noValue) == 0;
    cells.push_back((none ? "none:" : "") + text);
  }
  return cells;
}

// A monitor whose rows were not read (a failed member of a set) keeps its column: every value
// stands under its own monitor.
TEST(ReportTest, MatrixKeepsTheColumnOfAMonitorWithoutRows) {
  // First read out in full with Volume 70 and then emptied, so its value must not turn up and its
  // place must not be closed up by the monitors to its right.
  ReportMonitor failed = Monitor("serial=2002\nposition=2\nparam.0=70\n");
  failed.member.record.parametersRead = false;
  for (auto& row : failed.member.record.rows) row = ReadoutRow{};
  const std::vector<ReportMonitor> set = {
      Monitor("serial=2001\nposition=1\n"),
      failed,
      Monitor("serial=2003\nposition=3\nparam.0=90\nparam.20=zz\n"),
      Monitor("serial=2004\nposition=4\nparam.0=80\n"),
  };
  const std::string html = BuildReport(set, "made today");
  const std::string none = "none:\xE2\x80\x94";
  // Two kinds of missing value are told apart: a row that was not read shows a dash, one whose
  // value did not convert shows "?".
  EXPECT_EQ(MatrixRow(html, " 0 Volume"), (std::vector<std::string>{"100", none, "90", "80"}));
  EXPECT_EQ(MatrixRow(html, "20 " + set[0].member.record.rows[20].label),
            (std::vector<std::string>{set[0].member.record.rows[20].text, none, "none:?",
                                      set[3].member.record.rows[20].text}));
  // Goes through the whole matrix, as a single dropped cell would shift the values of one row
  // under the wrong monitors. The format pads the row number to two places, e.g. " 0 " and "20 ",
  // to match the headings.
  for (int row = 0; row < kParameterCount; ++row) {
    const std::string heading = StringPrintf("%2d ", row) + set[0].member.record.rows[row].label;
    EXPECT_EQ(MatrixRow(html, heading).size(), set.size()) << heading;
  }
}

// Texts from a log and its file name hold markup; the page shows them as text.
TEST(ReportTest, HostileTextsShowAsText) {
  // Contains each character that needs escaping: angle brackets, both kinds of quote and the
  // ampersand.
  const std::string hostile = "<img src=\"http://127.0.0.1:9/x\">&'";
  ReportMonitor m = Monitor("");
  m.member.record.info[kInfoType] = hostile;
  m.member.record.info[kInfoPosition] = hostile;
  m.member.record.rows[0].text = hostile;
  m.member.record.rows[3].label = hostile;
  m.member.record.source = "logs/" + hostile + ".txt";
  m.member.label = hostile;
  m.sourceTime = hostile;
  ReportMonitor other = Monitor("serial=7");
  const std::string html = BuildReport({m, other}, hostile);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  // Compares two positions: the first "http:" on the page has to be the one inside the escaped
  // text, so no address stands in front of it in another form.
  EXPECT_EQ(html.find("http:"), html.find("http://127.0.0.1:9/x&quot;&gt;&amp;&#39;"));
  // The text was put into eight places. At least six must show it in full, which leaves room for
  // places that shorten it.
  EXPECT_GE(Count(html, "&lt;img src=&quot;http://127.0.0.1:9/x&quot;&gt;&amp;&#39;"), 6u);
  // The plan shows the first 12 characters and an ellipsis. The entities are whole, so the cut
  // falls between characters of the text and not inside an escape such as "&quot;".
  EXPECT_NE(html.find(">&lt;img src=&quot;ht\xE2\x80\xA6</text>"), std::string::npos) << "cut to fit the plan";

  // Monitors that share a place in the plan are told apart there by their serials.
  ReportMonitor twin = Monitor("serial=8");
  twin.member.record.info[kInfoSerial] = hostile;
  const std::string shared = BuildReport({Monitor("serial=7"), twin}, "set");
  EXPECT_EQ(shared.find("<img"), std::string::npos);
  EXPECT_NE(shared.find(" #&lt;img src="), std::string::npos) << "the plan names the twin by its serial";
}

}  // namespace

namespace {

// Each monitor's row tells when it was read out before its log and what changed since, from the
// history its saves kept; a monitor without history says neither.
TEST(ReportTest, ReadOutBeforeAndChangedSinceFromHistory) {
  TempFolder folder;
  std::string error;
  // Runs one press into the shared folder with history kept, then sets the file's time. The path
  // is returned so that the log can be read later. Each call uses a new read-out, so what carries
  // over is in the folder alone.
  const auto readOut = [&](const std::string& settings, std::time_t modified) {
    Scenario scenario;
    EXPECT_TRUE(ParseScenario(settings, scenario, error)) << error;
    RecordingReadout readout;
    readout.m_keepLogHistory = true;
    RunSimulatedReadout(scenario, folder.Str(), readout);
    std::string path = folder.Str() + "/" + readout.m_szLogFileName;
    SetModified(path, modified);
    return path;
  };
  const std::time_t before = std::time(nullptr) - std::time_t{7} * 86400;
  // Has to be saved and given its time before the next call: that one stores the same monitor
  // again, and the time set here is the one expected as its earlier read-out.
  readOut("serial=1001\n", before);
  const std::string changed = readOut("serial=1001\nparam.0=90\nparam.18=14\n", before + 3600);
  const std::string first = readOut("serial=1002\nposition=2\n", before);

  std::vector<ReportMonitor> monitors(2);
  const std::string paths[] = {changed, first};
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(ReadLogFile(paths[i], monitors[i].member.record, error)) << error;
    monitors[i].member.label = monitors[i].member.record.Serial();
    // Takes the path as well as the monitor, since the history belongs to the log file and is not
    // part of the record read from it.
    AddHistory(monitors[i], paths[i]);
  }
  EXPECT_EQ(monitors[0].readOutBefore, LocalTimeText(before));
  // Given in row order with the old value first. The scenario defaults are 100 for Volume and 12
  // for Delay; rows that stayed the same are not named.
  EXPECT_EQ(monitors[0].changesSince, (std::vector<std::string>{"Volume 100 -> 90", "Delay 12 -> 14"}));
  EXPECT_EQ(monitors[1].readOutBefore, "");

  const std::string html = BuildReport(monitors, "made now");
  // The arrow of each change is escaped to "-&gt;" and the changes are joined by line breaks
  // within one cell.
  EXPECT_NE(
      html.find("<td data-label=\"Serial\">1001</td><td data-label=\"Read out before\" class=\"time\">" +
                LocalTimeText(before) +
                "</td><td data-label=\"Changed since\" class=\"long\">Volume 100 -&gt; 90<br>Delay 12 -&gt; 14</td>"),
      std::string::npos);
  EXPECT_NE(html.find("<td data-label=\"Serial\">1002</td><td data-label=\"Read out before\" class=\"time\">no "
                      "earlier log in history</td><td data-label=\"Changed since\" class=\"long\">\xE2\x80\x94</td>"),
            std::string::npos);
}

}  // namespace
