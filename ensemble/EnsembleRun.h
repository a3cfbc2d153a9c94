#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Approval.h"
#include "ChildOutput.h"
#include "ChildProcess.h"
#include "EnsembleChecks.h"
#include "EnsembleLogs.h"
#include "EnsembleMembers.h"
#include "MonitorProtocol.h"
#include "ReadoutDocument.h"
#include "ReadoutRecord.h"

// A step a member's read-out reported, and when: the milliseconds since its set began.
struct EnsemblePhase {
  std::string step;  // "Setting monitor in Test mode"; the 49 rows together: "Reading parameters"
  int64_t atMs = 0;
};

// How one monitor's read-out in a set ended.
struct EnsembleMemberOutcome {
  std::string position;  // its position as its events named it ("" before the identity was read)
  std::string status;    // the last status text, as the read-out shows it
  // The record of its read-out (source: the monitor's name); the rows count only when the
  // read-out ended well, as one whose line went away half-way still went through all 49.
  ReadoutRecord record;
  std::optional<int64_t> positionCode;      // from its document, where the identity was read
  std::optional<ReadoutDocument> document;  // its --json document; none when it left none
  std::string logFile;                      // the log's name in the log folder; "" when none was stored
  // "done", "incomplete (28 rows)" (IncompleteText), "no monitor", "stopped" (with "may be left in
  // Boot mode: a new read-out brings it back" where it may), the last status text on one line,
  // or "ended with exit status N".
  std::string ending;
  // The mode a stopped read-out may have left the monitor in (Application: none to mention).
  MonitorMode left = MonitorMode::Application;
  int exitStatus = 0;                   // the read-out's (kExitLog also when the set could not store its log)
  bool stopped = false;                 // ended by Stop
  bool noMonitor = false;               // a port of --all where nothing answered: no failure
  ChangesSinceLastReadout changes;      // against the log of that name that was there before
  std::vector<std::string> otherLines;  // its stderr lines that were no events (trace, errors)
  // Where its time went, in milliseconds since the set began (-1: did not happen): its read-out
  // asked to start and started, each step as its read-out reported it, its read-out ended, its
  // log placed in the log folder. The member that ended last shows why.
  int64_t startAskedMs = -1;
  int64_t startedMs = -1;
  std::vector<EnsemblePhase> phases;
  int64_t endedMs = -1;
  int64_t finishedMs = -1;
};

// What a set run tells its front end as it goes. Every call comes on the thread running
// EnsembleRun::Run, one at a time, in the order things happened; `member` indexes the monitors as
// given. The defaults do nothing.
class EnsembleProgress {
 public:
  virtual ~EnsembleProgress() = default;
  // The member's read-out has started, or could not start (its status says why).
  virtual void OnMemberStarted(size_t /*member*/) {}
  // A status of the member's read-out (progress "Please wait.\nSetting monitor in Test mode",
  // with its step "Setting monitor in Test mode"). The last word on the log is the set's own,
  // once the log is in the log folder (just before OnMemberEnded): Done "Done.\nLog file NAME
  // stored" with the name the log got there (IncompleteStoredText where values are missing), or
  // Error "Error saving log NAME\n".
  virtual void OnMemberStatus(size_t /*member*/, const ReadoutStatus& /*status*/) {}
  // The identity was read: the position's name (its code where no name stands for it).
  virtual void OnMemberPosition(size_t /*member*/, const std::string& /*position*/) {}
  // Parameter row `row` (0 to kParameterCount - 1) begins; its status text follows.
  virtual void OnMemberRow(size_t /*member*/, int /*row*/) {}
  // A line of the read-out's stderr that is no event: a trace line, an error text.
  virtual void OnMemberOtherLine(size_t /*member*/, const std::string& /*line*/) {}
  // The member is finished: its read-out has ended and its log is in the log folder, so a
  // display may say "done" now. Comes once for every member, as soon as its log is placed
  // (a log waits only for a member given before it that may take the same name: see
  // EnsembleRun::MayFinish), so in the order the read-outs end, not the order given.
  virtual void OnMemberEnded(size_t /*member*/, const EnsembleMemberOutcome& /*outcome*/) {}
  // The set is finished: every member has ended; summary order and findings are there.
  virtual void OnEnsembleEnded() {}
  // After each batch of the calls above, and at least ten times a second while read-outs run,
  // for a display that redraws at its own pace.
  virtual void OnIdle() {}
};

struct EnsembleRunOptions {
  std::vector<EnsembleMonitor> monitors;  // as CheckEnsembleMonitors left them
  std::string folder;                     // the log folder; "" for the current one
  // Read-out options for every monitor's read-out, as given: "--fast", "--probe-ms", "800".
  std::vector<std::string> readoutOptions;
  std::string program;  // veltrask-cli, started once for each monitor
  bool all = false;     // the ports of --all: a port where nothing answers is no failure
  // Keep the file each log replaces in the log folder's history, as a read-out of veltrask-cli
  // does unless told --no-history (Readout::keepLogHistory).
  bool keepLogHistory = true;
  std::string madeBy = "veltrask-cli";  // the program the report names as its maker
  // The approved folder, loaded by the caller before anything is sent to a port (a folder that
  // cannot be read is the caller's usage error); none: no comparison with approvals.
  std::optional<ApprovedFolder> approved;
};

// The options of a set run as the console and the set window both make them: `monitors`
// checked against each other and settled first (CheckEnsembleMonitors: a port above COM9 is read
// out as COM1 on its device), each read-out started as `program` with `readoutOptions`, the
// logs stored in `folder`; the other options stay as they are. The usage error's text when the
// monitors make no set ("COM2 is given twice"), else "".
std::string MakeEnsembleRunOptions(std::vector<EnsembleMonitor> monitors, const std::string& folder,
                                   std::vector<std::string> readoutOptions, const std::string& program,
                                   EnsembleRunOptions& options);

// One run of a set: every monitor's read-out at once, each in a child process, their logs
// placed in the log folder, the set checks over what they read.
class EnsembleRun {
 public:
  explicit EnsembleRun(EnsembleRunOptions options);
  // Ends read-outs still running and removes the run's work folder.
  ~EnsembleRun();
  EnsembleRun(const EnsembleRun&) = delete;
  EnsembleRun& operator=(const EnsembleRun&) = delete;

  // What must hold before anything is sent to a monitor: the run's work folder made in the log
  // folder (so it can be written; what killed runs left there is removed first), and the
  // read-out options judged by the read-out program. kExitDone, or kExitLog when the folder
  // cannot be written ("cannot store log files in DIR"), kExitPort when the program cannot be
  // started ("cannot start PROGRAM: ..."), kExitUsage for a bad option (PrepareError holds the
  // program's own usage text).
  int Prepare();
  // Replaces ChildProcess::Start for this run's read-outs; before Prepare.
  void EnsembleChildStart(ChildStart start) { m_start = std::move(start); }
  const std::string& PrepareError() const { return m_prepareError; }
  // The hidden folders of killed runs that Prepare removed, and those it left to a set that is
  // still running in that folder.
  const std::vector<std::string>& RemovedLeftovers() const;
  const std::vector<std::string>& LeftoversInUse() const;
  // The finished logs Prepare recovered from the hidden folders of killed runs (see
  // EnsembleWorkFolder::Create), each to be told with RecoveryText.
  const std::vector<RecoveredLog>& RecoveredLogs() const;

  // Runs every read-out at once and waits for all; reports through `progress` on the calling
  // thread. Once, after Prepare succeeded; it may be called on a worker thread. Each read-out
  // is started on a thread of its own, which ends only after it (on Linux a child ends with the
  // thread that started it).
  void Run(EnsembleProgress& progress);
  // From any thread, at any time: ends every read-out at once, as Ctrl-C does. No log of a
  // stopped read-out is kept; each says whether its monitor may be left in Boot or Test mode.
  void Stop();
  bool StopRequested() const { return m_stop; }

  // ---- Afterwards ----
  const std::vector<EnsembleMonitor>& Monitors() const { return m_options.monitors; }
  const std::vector<EnsembleMemberOutcome>& Outcomes() const { return m_outcomes; }
  const std::string& Folder() const { return m_options.folder; }
  // The members in summary order (SummaryOrder).
  const std::vector<size_t>& Order() const { return m_order; }
  // A member as the set checks name it: "L Front/COM1", or its port alone where the identity
  // was not read; behind its label where it has one: "Studio A left (L Front/COM1)".
  std::string Label(size_t member) const;
  // The members the set checks compared, in summary order, ports of --all where nothing answered
  // left out; and what the checks found.
  const std::vector<EnsembleMember>& Checked() const { return m_checked; }
  const std::vector<EnsembleFinding>& Findings() const { return m_findings; }
  // With an approved folder: every member's read-out against its approved log (drifts in the
  // order given; a port of --all where nothing answered is NotIdentified) and the approved
  // monitors that were not read out. None without an approved folder.
  const std::optional<ApprovalAudit>& Audit() const { return m_audit; }
  const std::optional<ApprovedFolder>& Approved() const { return m_options.approved; }
  // Writes the HTML page of the set to `path` (replaced whole or not at all), its monitors in
  // summary order, each as its stored log or its port where none was stored. False, with
  // `error` ("the report PATH could not be written"), when it could not.
  bool WriteReport(const std::string& path, std::string& error) const;
  // The set's exit status, a stop aside: that of the first member given whose read-out failed
  // (a port of --all where nothing answered is no failure), else kExitLog when the report was
  // not written, else kExitIncomplete when a member's log lacks values, else kExitDifferences
  // for findings or anything that differs from the approved configuration, else kExitDone.
  int ExitStatus(bool reportWritten = true) const;

 private:
  struct Running;
  void Dispatch(size_t member, const std::string& line, EnsembleProgress& progress,
                std::chrono::steady_clock::time_point at);
  // The member's read-out has closed its stderr: its exit status and document are read.
  void EndMember(size_t member);
  // The log the member's read-out stored in its work folder, when it ended well.
  const std::string* LogToPlace(size_t member) const;
  bool MayFinish(size_t member, bool runEnded) const;
  // Places the log of each member that may be finished now, and tells the front end.
  void FinishReady(EnsembleProgress& progress, bool runEnded);
  void FinishMember(size_t member, EnsembleProgress& progress);
  void Finish(EnsembleProgress& progress);

  // Milliseconds since Run began.
  int64_t SinceStartMs(std::chrono::steady_clock::time_point at) const;

  EnsembleRunOptions m_options;
  std::chrono::steady_clock::time_point m_runStart;
  ChildStart m_start = ChildProcess::Start;
  std::unique_ptr<Running> m_running;
  std::string m_prepareError;
  std::atomic<bool> m_stop{false};
  std::vector<EnsembleMemberOutcome> m_outcomes;
  std::vector<size_t> m_order;
  std::vector<EnsembleMember> m_checked;
  std::vector<EnsembleFinding> m_findings;
  std::optional<ApprovalAudit> m_audit;
};

// Summary order: by position code, then by port (COM names in number order, then the others by
// name); members without an identity last, in the order given.
std::vector<size_t> SummaryOrder(const std::vector<EnsembleMonitor>& monitors,
                                 const std::vector<EnsembleMemberOutcome>& outcomes);

// How a member ended, as EnsembleMemberOutcome::ending says it.
std::string EndingText(const EnsembleMemberOutcome& outcome);

// The set's last status of a member whose log was stored without every value, in place of
// "Done.\nLog file NAME stored": "Incomplete (28 rows).\nLog file NAME stored".
std::string IncompleteStoredText(const ReadoutRecord& record, const std::string& logFile);
