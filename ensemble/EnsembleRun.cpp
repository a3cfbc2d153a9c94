#include "EnsembleRun.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "ChildContract.h"
#include "ChildOutput.h"
#include "ChildProcess.h"
#include "ConfigurationLog.h"
#include "EnsembleLogs.h"
#include "ExitStatus.h"
#include "FileReplacement.h"
#include "LocalTime.h"
#include "PortNames.h"
#include "Report.h"
#include "TextFormat.h"

namespace fs = std::filesystem;

namespace {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The child's document and what the set takes from it.
void LoadDocument(const std::string& path, const std::string& name, EnsembleMemberOutcome& outcome) {
  ReadoutDocument document;
  if (ParseReadoutDocument(ReadWholeFile(path), document))
    outcome.document = std::move(document);
  else
    outcome.document.reset();
  outcome.record = RecordOfDocument(outcome.document ? *outcome.document : ReadoutDocument(), name);
  if (outcome.document && outcome.document->identity) outcome.positionCode = outcome.document->identity->positionCode;
}

}  // namespace

struct EnsembleRun::Running {
  LineQueue queue;
  EnsembleWorkFolder work;
  std::vector<std::unique_ptr<ChildProcess>> children;
  std::vector<bool> endedAfterStop;
  std::vector<bool> ended;                          // its read-out is over and its outcome read
  std::vector<bool> finished;                       // its log placed, OnMemberEnded given
  std::vector<std::optional<std::string>> logName;  // the name its read-out announced
  std::vector<ReadoutStatus> nextStatus;            // what its next status text reports
  std::vector<bool> inRows;                         // its last event was a parameter row's
  std::set<std::string> taken;                      // the names this run's logs got in the folder
  // Removing a folder may take milliseconds (a file system that discards freed blocks at once):
  // each finished member's is removed on a thread of its own, beside the read-outs still
  // running, rather than all of them one after another once the last has ended.
  std::vector<std::thread> removers;

  ~Running() { JoinRemovers(); }
  void RemoveMemberFolder(size_t member) {
    removers.emplace_back([folder = work.MemberFolder(member)] {
      std::error_code ec;
      fs::remove_all(folder, ec);
    });
  }
  void JoinRemovers() {
    for (std::thread& t : removers)
      if (t.joinable()) t.join();
    removers.clear();
  }
};

std::string MakeEnsembleRunOptions(std::vector<EnsembleMonitor> monitors, const std::string& folder,
                                   std::vector<std::string> readoutOptions, const std::string& program,
                                   EnsembleRunOptions& options) {
  std::string error = CheckEnsembleMonitors(monitors);
  if (!error.empty()) return error;
  options.monitors = std::move(monitors);
  options.folder = folder;
  options.readoutOptions = std::move(readoutOptions);
  options.program = program;
  return std::string();
}

EnsembleRun::EnsembleRun(EnsembleRunOptions options)
    : m_options(std::move(options)), m_running(std::make_unique<Running>()) {
  m_outcomes.resize(m_options.monitors.size());
}

EnsembleRun::~EnsembleRun() {
  for (auto& child : m_running->children)
    if (child) child->Terminate();
}

const std::vector<std::string>& EnsembleRun::RemovedLeftovers() const { return m_running->work.Removed(); }
const std::vector<std::string>& EnsembleRun::LeftoversInUse() const { return m_running->work.InUse(); }
const std::vector<RecoveredLog>& EnsembleRun::RecoveredLogs() const { return m_running->work.Recovered(); }

int EnsembleRun::Prepare() {
  EnsembleWorkFolder& work = m_running->work;
  if (!work.Create(m_options.folder, m_options.monitors.size())) {
    m_prepareError = "cannot store log files in " + LogFolderPath(m_options.folder);
    return kExitLog;
  }
  // The read-out takes its options with --help behind them, which answers only when every
  // option before it is good; so they are judged once before any monitor is touched.
  if (m_options.readoutOptions.empty()) return kExitDone;
  std::string error;
  std::unique_ptr<ChildProcess> child =
      StartChild(m_start, OptionsCheckArguments(m_options.program, m_options.readoutOptions),
                 (fs::path(work.Path()) / "options.txt").string(), error);
  if (!child) {
    m_prepareError = "cannot start " + m_options.program + ": " + error;
    return kExitPort;
  }
  std::string text;
  char buffer[4096];
  for (size_t n; (n = child->ReadError(buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  const int status = child->Wait();
  if (status == kExitDone) return kExitDone;
  // Line ends as this program writes them again (a Windows child writes CR LF).
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
  m_prepareError = text;
  return status;
}

void EnsembleRun::Stop() {
  m_stop = true;
  m_running->queue.Wake();
}

int64_t EnsembleRun::SinceStartMs(std::chrono::steady_clock::time_point at) const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at - m_runStart).count();
}

void EnsembleRun::Dispatch(size_t member, const std::string& line, EnsembleProgress& progress,
                           std::chrono::steady_clock::time_point at) {
  EnsembleMemberOutcome& outcome = m_outcomes[member];
  const ReadoutEvent event = ParseReadoutEvent(line);
  switch (event.kind) {
    case ReadoutEvent::Kind::Step:
      m_running->nextStatus[member] = {event.statusKind, event.text, ""};
      break;
    case ReadoutEvent::Kind::Status: {
      ReadoutStatus status = std::move(m_running->nextStatus[member]);
      m_running->nextStatus[member] = ReadoutStatus();
      status.text = event.text;
      outcome.status = event.text;
      if (!status.step.empty()) {
        const std::string step = m_running->inRows[member] ? std::string("Reading parameters") : status.step;
        if (outcome.phases.empty() || outcome.phases.back().step != step)
          outcome.phases.push_back({step, SinceStartMs(at)});
      }
      m_running->inRows[member] = false;
      // Its log is still in the work folder: "stored" is said once it is in the log folder.
      if (status.kind == StatusKind::Done) break;
      progress.OnMemberStatus(member, status);
      break;
    }
    case ReadoutEvent::Kind::Position:
      outcome.position = event.text;
      progress.OnMemberPosition(member, outcome.position);
      break;
    case ReadoutEvent::Kind::LogName:
      m_running->logName[member] = event.text;
      break;
    case ReadoutEvent::Kind::Row:
      m_running->inRows[member] = true;
      progress.OnMemberRow(member, event.row);
      break;
    case ReadoutEvent::Kind::Mode:
      outcome.left = event.mode;
      break;
    case ReadoutEvent::Kind::Other:
      outcome.otherLines.push_back(line);
      progress.OnMemberOtherLine(member, line);
      break;
  }
}

void EnsembleRun::Run(EnsembleProgress& progress) {
  Running& r = *m_running;
  const size_t count = m_options.monitors.size();
  r.children.resize(count);
  r.endedAfterStop.assign(count, false);
  r.ended.assign(count, false);
  r.finished.assign(count, false);
  r.logName.assign(count, std::nullopt);
  r.nextStatus.assign(count, ReadoutStatus());
  r.inRows.assign(count, false);
  m_runStart = std::chrono::steady_clock::now();
  std::vector<std::thread> readers;
  StartGate gate;
  for (size_t i = 0; i < count; ++i) {
    // A stop before a read-out started leaves it out, stopped.
    if (m_stop) {
      r.endedAfterStop[i] = true;
      r.ended[i] = true;
      continue;
    }
    const EnsembleMonitor& m = m_options.monitors[i];
    const std::string folder = r.work.MemberFolder(i);
    readers.emplace_back(StartAndRead, std::cref(m_start),
                         ChildReadoutArguments(m_options.program, m.port, m.device, folder, m_options.readoutOptions),
                         (fs::path(folder) / "readout.json").string(), i, std::ref(r.queue), std::ref(gate));
  }
  gate.Open();

  bool stopping = false;
  size_t running = readers.size();
  FinishReady(progress, false);
  while (running > 0) {
    if (m_stop && !stopping) {
      stopping = true;
      for (auto& child : r.children)
        if (child) child->Terminate();
    }
    for (LineQueue::Item& item : r.queue.Take(std::chrono::milliseconds(100))) {
      const size_t i = item.member;
      switch (item.kind) {
        case LineQueue::Item::Kind::Started:
          m_outcomes[i].startAskedMs = SinceStartMs(item.asked);
          if (item.child) m_outcomes[i].startedMs = SinceStartMs(item.at);
          r.children[i] = std::move(item.child);
          // A stop that came while it started.
          if (r.children[i] && stopping) r.children[i]->Terminate();
          progress.OnMemberStarted(i);
          if (!r.children[i]) {
            const ReadoutStatus status = ErrorStatus("the read-out program could not be started: " + item.line);
            m_outcomes[i].status = status.text;
            m_outcomes[i].exitStatus = kExitPort;
            progress.OnMemberStatus(i, status);
          }
          break;
        case LineQueue::Item::Kind::Line:
          Dispatch(i, item.line, progress, item.at);
          break;
        case LineQueue::Item::Kind::End:
          r.endedAfterStop[i] = stopping && r.children[i] != nullptr;
          m_outcomes[i].endedMs = SinceStartMs(item.at);
          --running;
          EndMember(i);
          break;
      }
    }
    FinishReady(progress, false);
    progress.OnIdle();
  }
  for (std::thread& t : readers) t.join();
  FinishReady(progress, true);
  Finish(progress);
}

void EnsembleRun::EndMember(size_t member) {
  Running& r = *m_running;
  EnsembleMemberOutcome& outcome = m_outcomes[member];
  if (r.children[member]) outcome.exitStatus = r.children[member]->Wait();
  r.children[member].reset();
  LoadDocument((fs::path(r.work.MemberFolder(member)) / "readout.json").string(), m_options.monitors[member].name,
               outcome);
  if (!StatusStoredLog(outcome.exitStatus)) outcome.record.parametersRead = false;
  r.ended[member] = true;
}

const std::string* EnsembleRun::LogToPlace(size_t member) const {
  const EnsembleMemberOutcome& outcome = m_outcomes[member];
  if (!StatusStoredLog(outcome.exitStatus) || !outcome.document || !outcome.document->logFile) return nullptr;
  return &*outcome.document->logFile;
}

// Equal log names: of the members whose logs are stored under one name, the one given first
// keeps it and each later one gets its monitor's name behind it, whichever finishes first. So a
// log waits in the work folder while a member given before it may still store a log of its name:
// one that announced that name, or none yet (its identity read is not over), and is not finished.
bool EnsembleRun::MayFinish(size_t member, bool runEnded) const {
  const Running& r = *m_running;
  if (!r.ended[member] || r.finished[member]) return false;
  if (runEnded) return true;
  // A read-out ended by a signal may have had a Ctrl-C before the set had it: whether it was
  // stopped is known once the run is over.
  if (EndedFromOutside(m_outcomes[member].exitStatus) && !m_stop) return false;
  const std::string* name = LogToPlace(member);
  if (name == nullptr) return true;
  for (size_t j = 0; j < member; ++j) {
    if (r.finished[j]) continue;
    if (!r.ended[j]) {
      if (!r.logName[j] || *r.logName[j] == *name) return false;
      continue;
    }
    const std::string* other = LogToPlace(j);
    if (other != nullptr && *other == *name) return false;
  }
  return true;
}

void EnsembleRun::FinishReady(EnsembleProgress& progress, bool runEnded) {
  // In the order given, so that a member finished here lets those after it follow at once.
  for (size_t i = 0; i < m_outcomes.size(); ++i)
    if (MayFinish(i, runEnded)) FinishMember(i, progress);
}

void EnsembleRun::FinishMember(size_t member, EnsembleProgress& progress) {
  Running& r = *m_running;
  EnsembleMemberOutcome& outcome = m_outcomes[member];
  const EnsembleMonitor& m = m_options.monitors[member];
  const fs::path folder = LogFolderPath(m_options.folder);
  // A Ctrl-C on a terminal reaches the children too, and may end one before the stop came
  // here; a read-out that ends by itself has one of the read-out's statuses.
  outcome.stopped = m_stop && (r.endedAfterStop[member] || EndedFromOutside(outcome.exitStatus));
  outcome.noMonitor = m_options.all && !outcome.stopped && outcome.exitStatus == kExitParameters &&
                      (!outcome.document || (!outcome.document->identity && outcome.document->parameters.empty()));

  if (const std::string* log = LogToPlace(member)) {
    const std::string written = *log;
    std::string name = written;
    bool stored = IsPlainFileName(name);
    if (stored) {
      if (r.taken.count(name) != 0) name = DistinctLogName(name, m.name, r.taken);
      outcome.changes = ChangesSinceLastReadoutOf((folder / name).string(), outcome.record);
      stored = PlaceLog((fs::path(r.work.MemberFolder(member)) / written).string(), (folder / name).string(),
                        m_options.keepLogHistory);
    }
    ReadoutStatus status = stored ? LogStoredStatus(name) : LogNotSavedStatus(name);
    // Stored, but not done: the set says what is missing where it would say "Done.".
    if (stored && outcome.exitStatus == kExitIncomplete) status.text = IncompleteStoredText(outcome.record, name);
    if (stored) {
      r.taken.insert(name);
      outcome.logFile = name;
    } else {
      outcome.changes = ChangesSinceLastReadout();
      outcome.exitStatus = kExitLog;
    }
    outcome.status = status.text;
    progress.OnMemberStatus(member, status);
  }
  outcome.ending = EndingText(outcome);
  outcome.finishedMs = SinceStartMs(std::chrono::steady_clock::now());
  r.finished[member] = true;
  r.RemoveMemberFolder(member);
  progress.OnMemberEnded(member, outcome);
}

void EnsembleRun::Finish(EnsembleProgress& progress) {
  m_running->JoinRemovers();
  m_running->work.Remove();
  m_order = SummaryOrder(m_options.monitors, m_outcomes);
  m_checked.clear();
  for (size_t i : m_order)
    if (!m_outcomes[i].noMonitor) m_checked.push_back({Label(i), m_outcomes[i].record});
  m_findings = CheckSet(m_checked);
  if (m_options.approved) {
    // A port where nothing answered has no record to match.
    const ReadoutRecord none;
    std::vector<const ReadoutRecord*> records;
    for (const EnsembleMemberOutcome& outcome : m_outcomes)
      records.push_back(outcome.noMonitor ? &none : &outcome.record);
    m_audit = AuditAgainstApproved(*m_options.approved, records);
  }
  progress.OnEnsembleEnded();
}

std::string EnsembleRun::Label(size_t member) const {
  const EnsembleMemberOutcome& outcome = m_outcomes[member];
  const std::string& name = m_options.monitors[member].name;
  const std::string& label = m_options.monitors[member].label;
  const std::string port = outcome.record.IdentityRead() ? outcome.record.Position() + "/" + name : name;
  return label.empty() ? port : label + " (" + port + ")";
}

bool EnsembleRun::WriteReport(const std::string& path, std::string& error) const {
  const fs::path folder = LogFolderPath(m_options.folder);
  std::vector<ReportMonitor> monitors;
  for (size_t i : m_order) {
    const EnsembleMemberOutcome& outcome = m_outcomes[i];
    if (outcome.noMonitor) continue;
    ReportMonitor r;
    r.member = {Label(i), outcome.record};
    r.label = m_options.monitors[i].label;
    if (m_audit) r.drift = m_audit->drifts[i];
    if (!outcome.logFile.empty()) {
      r.member.record.source = (folder / outcome.logFile).string();
      AddHistory(r, r.member.record.source);
      int64_t written = 0;
      if (FileModificationTime(r.member.record.source, written))
        r.sourceTime = LocalTimeText(static_cast<std::time_t>(written));
    }
    monitors.push_back(std::move(r));
  }
  ReportApproval approval;
  if (m_audit) {
    approval.folder = m_options.approved->path;
    for (size_t n : m_audit->notRead) approval.notRead.push_back(ApprovedNotReadText(m_options.approved->logs[n]));
    approval.unusable = m_audit->unusable;
  }
  const std::string html = BuildReport(monitors, ReportMadeText(m_options.madeBy), m_audit ? &approval : nullptr);
  if (WriteReportPage(path, html)) return true;
  error = "the report " + path + " could not be written";
  return false;
}

int EnsembleRun::ExitStatus(bool reportWritten) const {
  for (const EnsembleMemberOutcome& outcome : m_outcomes)
    if (!StatusStoredLog(outcome.exitStatus) && !outcome.noMonitor) return outcome.exitStatus;
  if (!reportWritten) return kExitLog;
  for (const EnsembleMemberOutcome& outcome : m_outcomes)
    if (outcome.exitStatus == kExitIncomplete) return kExitIncomplete;
  if (m_audit && m_audit->Differs()) return kExitDifferences;
  return m_findings.empty() ? kExitDone : kExitDifferences;
}

std::vector<size_t> SummaryOrder(const std::vector<EnsembleMonitor>& monitors,
                                 const std::vector<EnsembleMemberOutcome>& outcomes) {
  std::vector<size_t> order(monitors.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto positionOf = [&](size_t i) { return outcomes[i].positionCode.value_or(int64_t{1} << 40); };
  auto portOf = [&](size_t i) {
    const int n = ComPortNumber(monitors[i].name);
    return n > 0 ? std::to_string(1000000 + n) : "~" + monitors[i].name;
  };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (positionOf(a) != positionOf(b)) return positionOf(a) < positionOf(b);
    return portOf(a) < portOf(b);
  });
  return order;
}

std::string IncompleteStoredText(const ReadoutRecord& record, const std::string& logFile) {
  const std::string incomplete = IncompleteText(record);
  return UpperFirst(incomplete.empty() ? std::string("incomplete") : incomplete) + ".\nLog file " + logFile + " stored";
}

std::string EndingText(const EnsembleMemberOutcome& outcome) {
  if (outcome.noMonitor) return "no monitor";
  if (outcome.stopped) {
    if (outcome.left == MonitorMode::Application) return "stopped";
    return StringPrintf("stopped, may be left in %s mode: a new read-out brings it back",
                        MonitorModeName(outcome.left));
  }
  if (outcome.exitStatus == kExitDone) return "done";
  if (outcome.exitStatus == kExitIncomplete) {
    const std::string incomplete = IncompleteText(outcome.record);
    return incomplete.empty() ? std::string("incomplete") : incomplete;
  }
  if (!outcome.status.empty()) return OneLine(outcome.status);
  return StringPrintf("ended with exit status %d", outcome.exitStatus);
}
