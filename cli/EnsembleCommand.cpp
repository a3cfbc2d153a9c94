// The set read-out on a console: several monitors read out at once (ensemble/EnsembleRun), their progress
// shown as it comes, then one summary of the set and its checks.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Commands.h"
#include "ConsoleArguments.h"
#include "ConsoleReadout.h"
#include "EnsembleFile.h"
#include "EnsembleJson.h"
#include "EnsembleRun.h"
#include "EnsembleSummary.h"
#include "Readout.h"
#include "Terminal.h"
#include "TextFormat.h"

namespace {

constexpr int kBarWidth = 20;
constexpr size_t kLiveWidth = 79;
constexpr size_t kLiveLabelWidth = 20;

// The number of characters of UTF-8 `text` (a column each on a terminal, near enough).
size_t CharacterCount(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// `text` cut to `columns` characters, never inside a character's bytes.
std::string CutToColumns(const std::string& text, size_t columns) {
  size_t n = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (n++ == columns) return text.substr(0, at);
  }
  return text;
}

// `text` cut or filled with blanks to `columns` characters.
std::string FitColumns(const std::string& text, size_t columns) {
  const std::string cut = CutToColumns(text, columns);
  return cut + std::string(columns - CharacterCount(cut), ' ');
}

// What a person sees while the set runs: on a terminal one line per monitor, redrawn in place;
// otherwise each status text as it comes, behind the monitor's name. A stop request from the
// terminal stops the run.
class EnsembleDisplay : public EnsembleProgress {
 public:
  enum class Kind { Live, Lines, Silent };
  EnsembleDisplay(Kind kind, EnsembleRun& run) : m_kind(kind), m_run(run), m_lines(run.Monitors().size()) {
    for (const EnsembleMonitor& m : run.Monitors()) {
      m_nameWidth = std::max(m_nameWidth, m.name.size());
      m_labelWidth = std::max(m_labelWidth, std::min(CharacterCount(m.label), kLiveLabelWidth));
    }
    // Each line goes behind the monitor's name, with its label where it has one.
    for (const EnsembleMonitor& m : run.Monitors())
      m_prefixes.push_back(m.label.empty() ? m.name : m.name + " (" + m.label + ")");
  }

  void OnMemberStatus(size_t member, const ReadoutStatus& status) override {
    Line& l = m_lines[member];
    l.status = status;
    // A row's status text follows its row; any other text ends the bar.
    l.inRows = l.rowPending;
    l.rowPending = false;
    if (m_kind == Kind::Lines) std::fprintf(stderr, "%s: %s\n", Name(member), OneLine(status.text).c_str());
    m_changed = true;
  }
  void OnMemberPosition(size_t member, const std::string& position) override {
    m_lines[member].position = position;
    m_changed = true;
  }
  void OnMemberRow(size_t member, int row) override {
    m_lines[member].row = row;
    m_lines[member].rowPending = true;
  }
  void OnMemberOtherLine(size_t member, const std::string& line) override {
    if (m_kind == Kind::Lines) std::fprintf(stderr, "%s: %s\n", Name(member), line.c_str());
  }
  void OnMemberEnded(size_t member, const EnsembleMemberOutcome& outcome) override {
    m_lines[member].inRows = false;
    m_lines[member].stopped = outcome.stopped;
    m_changed = true;
  }
  void OnEnsembleEnded() override { Draw(true); }
  void OnIdle() override {
    if (StopRequestStatus() != 0 && !m_run.StopRequested()) m_run.Stop();
    Draw(false);
  }

 private:
  struct Line {
    std::string position;
    ReadoutStatus status;     // the last status
    int row = 0;              // the parameter row being read
    bool rowPending = false;  // a row began; its status text comes next
    bool inRows = false;      // the status text is a row's
    bool stopped = false;
  };

  const char* Name(size_t member) const { return m_prefixes[member].c_str(); }

  // Redraws the live lines when something changed, at most ten times a second unless `now`.
  void Draw(bool now) {
    if (m_kind != Kind::Live || !m_changed) return;
    const auto t = std::chrono::steady_clock::now();
    if (!now && m_drawn && t - m_lastDraw < std::chrono::milliseconds(100)) return;
    std::string out;
    if (m_drawn) out += StringPrintf("\033[%dA", static_cast<int>(m_lines.size()));
    for (size_t i = 0; i < m_lines.size(); ++i) out += "\r\033[K" + LiveLine(i) + "\n";
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
    m_drawn = true;
    m_changed = false;
    m_lastDraw = t;
  }

  std::string LiveLine(size_t member) const {
    const Line& l = m_lines[member];
    std::string state;
    if (l.stopped) {
      state = "stopped";
    } else if (l.inRows) {
      state = ProgressBarText(l.row, kBarWidth, l.status.step);
    } else {
      // "Please wait." left out: every running line would say it.
      state = l.status.kind == StatusKind::Progress ? l.status.step : OneLine(l.status.text);
    }
    const EnsembleMonitor& m = m_run.Monitors()[member];
    const std::string label = m_labelWidth == 0 ? std::string() : FitColumns(m.label, m_labelWidth) + "  ";
    const std::string line = StringPrintf("%-*s  %s%-9s %s", static_cast<int>(m_nameWidth), m.name.c_str(),
                                          label.c_str(), l.position.c_str(), state.c_str());
    // A wrapped line would throw the redraw off by a line.
    return CutToColumns(line, kLiveWidth);
  }

  Kind m_kind;
  EnsembleRun& m_run;
  std::vector<Line> m_lines;
  size_t m_nameWidth = 4;
  size_t m_labelWidth = 0;  // 0: no monitor has a label
  std::vector<std::string> m_prefixes;
  bool m_changed = true;
  bool m_drawn = false;
  std::chrono::steady_clock::time_point m_lastDraw;
};

}  // namespace

int EnsembleCommand(int argc, char** argv) {
  EnsembleArguments arguments;
  std::string error = ParseEnsembleArguments(std::vector<std::string>(argv + 1, argv + argc), arguments);
  if (!error.empty()) return UsageError(error);
  if (!arguments.setFile.empty()) {
    // Every bad line is told, as a compiler tells them, and nothing is sent anywhere.
    EnsembleFile file;
    std::vector<std::string> problems;
    if (!ReadEnsembleFile(arguments.setFile, file, problems)) {
      for (const std::string& problem : problems) std::fprintf(stderr, "%s\n", problem.c_str());
      return kExitUsage;
    }
    arguments.monitors = MonitorsOfEnsembleFile(file);
    // The command line wins over the file's own folders.
    if (arguments.folder.empty()) arguments.folder = file.LogFolderPath();
    if (arguments.approved.empty()) arguments.approved = file.ApprovedFolderPath();
  }
  std::optional<ApprovedFolder> approved;
  if (!arguments.approved.empty()) {
    approved.emplace();
    if (!LoadApprovedFolder(arguments.approved, *approved, error)) {
      std::fprintf(stderr, "veltrask-cli: %s\n", error.c_str());
      return kExitUsage;
    }
  }
  if (arguments.all) {
    arguments.monitors = MonitorsOfAllPorts();
    if (arguments.monitors.empty()) {
      std::fputs("veltrask-cli: no serial port found\n", stderr);
      return kExitPort;
    }
  }
  EnsembleRunOptions options;
  options.all = arguments.all;
  options.keepLogHistory = arguments.keepLogHistory;
  options.approved = std::move(approved);
  error = MakeEnsembleRunOptions(std::move(arguments.monitors), arguments.folder, std::move(arguments.readoutOptions),
                                 OwnProgramPath(argv[0]), options);
  if (!error.empty()) return UsageError(error);
  DescribeAdapters(options.monitors);

  EnsembleRun run(std::move(options));
  const int prepared = run.Prepare();
  // Said even with --quiet and when the set goes no further: logs have moved.
  for (const RecoveredLog& log : run.RecoveredLogs())
    std::fprintf(stderr, "veltrask-cli: %s\n", RecoveryText(log).c_str());
  if (const int status = prepared) {
    // The read-out's own usage error comes whole (its line and the hint to --help); the set's
    // texts are one line each.
    const std::string& text = run.PrepareError();
    if (!text.empty() && text.back() == '\n')
      std::fputs(text.c_str(), stderr);
    else
      std::fprintf(stderr, "veltrask-cli: %s\n", text.c_str());
    return status;
  }
  const std::string folder = LogFolderPath(arguments.folder);
  if (!arguments.quiet) {
    for (const std::string& name : run.RemovedLeftovers())
      std::fprintf(stderr, "veltrask-cli: removed %s from %s, left by a set that was killed\n", name.c_str(),
                   folder.c_str());
    for (const std::string& name : run.LeftoversInUse())
      std::fprintf(stderr, "veltrask-cli: %s in %s belongs to a set still running there\n", name.c_str(),
                   folder.c_str());
  }

  InstallStopRequestHandler();
  const EnsembleDisplay::Kind kind = arguments.quiet                          ? EnsembleDisplay::Kind::Silent
                                     : !arguments.trace && IsTerminal(stderr) ? EnsembleDisplay::Kind::Live
                                                                              : EnsembleDisplay::Kind::Lines;
  EnsembleDisplay display(kind, run);
  run.Run(display);
  const int stopStatus = run.StopRequested() ? StopRequestStatus() : 0;

  if (kind == EnsembleDisplay::Kind::Live)
    for (size_t i = 0; i < run.Monitors().size(); ++i)
      for (const std::string& line : run.Outcomes()[i].otherLines)
        std::fprintf(stderr, "%s: %s\n", run.Monitors()[i].name.c_str(), line.c_str());

  if (arguments.json) {
    std::fputs(EnsembleJsonText(run).c_str(), stdout);
  } else {
    const int columns = TerminalColumns(stdout);
    std::fputs(EnsembleSummaryText(run, columns > 0 ? columns : 80).c_str(), stdout);
  }

  bool reportWritten = true;
  if (!arguments.report.empty() && stopStatus == 0) {
    reportWritten = run.WriteReport(arguments.report, error);
    if (!reportWritten) std::fprintf(stderr, "veltrask-cli: %s\n", error.c_str());
  }
  if (stopStatus != 0) return stopStatus;
  return run.ExitStatus(reportWritten);
}
