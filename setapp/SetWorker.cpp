/*
 * Runs a set on a thread of its own and hands its progress to the rows as events. Work prepares
 * and runs the set, whose callbacks translate member indices to row numbers and queue events under
 * the mutex. The receiver is notified, collects them with Take and applies them in order with
 * ApplySetRowEvent. Refused or Finished comes last.
 */
#include "SetWorker.h"

#include <map>
#include <utility>

#include "ExitStatus.h"
#include "SetLogs.h"

// Returns true for the events that end a set, so the caller knows that no more will follow from
// this worker.
bool ApplySetRowEvent(SetRows& rows, const SetRowEvent& event) {
  switch (event.kind) {
    case SetRowEvent::Kind::Status:
      rows.OnStatus(event.row, event.status);
      return false;
    case SetRowEvent::Kind::Position:
      rows.OnPosition(event.row, event.text);
      return false;
    case SetRowEvent::Kind::Row:
      rows.OnParameterRow(event.row, event.parameterRow);
      return false;
    case SetRowEvent::Kind::Ended:
      rows.OnEnded(event.row, event.result);
      return false;
    case SetRowEvent::Kind::Findings:
      rows.OnFindings(event.findings);
      return false;
    case SetRowEvent::Kind::Recovered:
      rows.OnRecovered(event.recovered);
      return false;
    case SetRowEvent::Kind::Refused:
      rows.Refuse(event.text);
      return true;
    case SetRowEvent::Kind::Finished:
      rows.Finish();
      return true;
  }
  return false;
}

SetRowResult RowResultOf(const SetMemberOutcome& outcome, const std::string& folder) {
  SetRowResult result;
  // The order decides: a stopped read-out shows as Stopped whatever its exit status, and a missing
  // monitor is not shown as a failure.
  result.phase = outcome.stopped                   ? RowPhase::Stopped
                 : outcome.noMonitor               ? RowPhase::NoMonitor
                 : outcome.exitStatus == kExitDone ? RowPhase::Done
                                                   : RowPhase::Failed;
  // Where nothing answered, the row says what the read-out said, as the console's summary does
  // for a port it was given: silence and a port that went away read differently there.
  if (outcome.noMonitor && !outcome.status.empty()) {
    // Changed in a copy, because only the wording should differ; the phase chosen above stays.
    SetMemberOutcome failed = outcome;
    failed.noMonitor = false;
    result.ending = EndingText(failed);
  } else {
    result.ending = outcome.ending;
  }
  result.record = outcome.record;
  // A read-out stopped half-way left no record; its position came with its events.
  if (result.record.Position().empty()) result.record.info[kInfoPosition] = outcome.position;
  result.logFile = outcome.logFile;
  // These changes stand when there is no log, when the replaced file was no log, or when no
  // earlier read-out is found. Otherwise the comparison with the earlier read-out replaces them.
  result.changes = outcome.changes;
  if (outcome.logFile.empty() || !result.changes.notALog.empty()) return result;
  // The file the log replaced is kept in history, unless it was no log: the newest log there is
  // the last read-out.
  EarlierReadout earlier = EarlierReadoutOf(folder, outcome.logFile, outcome.record);
  if (earlier.found) {
    result.changes.earlierLog = true;
    result.changes.differences = std::move(earlier.differences);
    result.previousTime = earlier.time;
  }
  return result;
}

// rows[i] is the row of the run's member i, so `rows` needs an entry for every member. `notify` is
// called on whichever thread pushes an event, so it must be fit for that.
SetWorker::SetWorker(SetRunOptions options, std::vector<size_t> rows, std::string reportPath,
                     std::function<void()> notify)
    : m_run(std::move(options)),
      m_rows(std::move(rows)),
      m_reportPath(std::move(reportPath)),
      m_notify(std::move(notify)) {}

SetWorker::~SetWorker() {
  // Without the stop, the join would wait for the whole set. The thread uses this object's
  // members, so it must end before they are destroyed.
  Stop();
  if (m_thread.joinable()) m_thread.join();
}

// To be called once: assigning to a std::thread that is still joinable ends the program.
void SetWorker::Start() { m_thread = std::thread(&SetWorker::Work, this); }

void SetWorker::Stop() { m_run.Stop(); }

std::vector<SetRowEvent> SetWorker::Take() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<SetRowEvent> events;
  // Leaves the queue empty, which makes the next Push notify again.
  events.swap(m_events);
  return events;
}

void SetWorker::Push(SetRowEvent event) {
  bool wasEmpty = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    wasEmpty = m_events.empty();
    m_events.push_back(std::move(event));
  }
  // Three events pushed before a Take cause one notification, and that Take returns all three. The
  // call comes after the lock is released, so `notify` may itself call Take without a deadlock.
  if (wasEmpty) m_notify();
}

void SetWorker::Work() {
  const int prepared = m_run.Prepare();
  // Told even when the set goes no further: logs have moved.
  if (!m_run.RecoveredLogs().empty()) {
    SetRowEvent recovered;
    recovered.kind = SetRowEvent::Kind::Recovered;
    recovered.recovered = m_run.RecoveredLogs();
    Push(std::move(recovered));
  }
  if (prepared != kExitDone) {
    SetRowEvent refused;
    refused.kind = SetRowEvent::Kind::Refused;
    refused.text = m_run.PrepareError();
    Push(std::move(refused));
    return;
  }
  m_run.Run(*this);
  SetRowEvent finished;
  finished.kind = SetRowEvent::Kind::Finished;
  std::string error;
  // A stopped set writes no report. The text holds the path only when the report was written.
  if (!m_run.StopRequested() && m_run.WriteReport(m_reportPath, error)) finished.text = m_reportPath;
  Push(std::move(finished));
}

void SetWorker::OnMemberStatus(size_t member, const ReadoutStatus& status) {
  SetRowEvent event;
  event.row = m_rows.at(member);
  event.status = status;
  Push(std::move(event));
}

void SetWorker::OnMemberPosition(size_t member, const std::string& position) {
  SetRowEvent event;
  event.kind = SetRowEvent::Kind::Position;
  event.row = m_rows.at(member);
  event.text = position;
  Push(std::move(event));
}

void SetWorker::OnMemberRow(size_t member, int row) {
  SetRowEvent event;
  event.kind = SetRowEvent::Kind::Row;
  event.row = m_rows.at(member);
  event.parameterRow = row;
  Push(std::move(event));
}

void SetWorker::OnMemberEnded(size_t member, const SetMemberOutcome& outcome) {
  SetRowEvent event;
  event.kind = SetRowEvent::Kind::Ended;
  event.row = m_rows.at(member);
  // The earlier read-out is looked up here, before the event is queued, so the receiver gets a
  // finished result and need not read files.
  event.result = RowResultOf(outcome, m_run.Folder());
  Push(std::move(event));
}

void SetWorker::OnSetEnded() {
  // The checks name members by their labels; the rows they stand for are the members' rows.
  std::map<std::string, size_t> rowOfLabel;
  // Findings count within Checked(), whose positions need not match the members', so the label
  // links the two. With rows 4 and 7 for COM3 and COM5 and only COM5 checked, index 0 leads to
  // "COM5" and so to row 7. This needs distinct labels, since a repeated one would keep the later
  // row.
  for (size_t i = 0; i < m_rows.size(); ++i) rowOfLabel[m_run.Label(i)] = m_rows[i];
  const std::vector<SetMember>& checked = m_run.Checked();
  SetRowEvent event;
  event.kind = SetRowEvent::Kind::Findings;
  for (const SetFinding& f : m_run.Findings()) {
    SetFindingLine line{f.text, {}};
    for (size_t odd : f.odd) {
      // An index or label that leads to no row is left out; the finding's text is still passed on.
      const auto found = odd < checked.size() ? rowOfLabel.find(checked[odd].label) : rowOfLabel.end();
      if (found != rowOfLabel.end()) line.oddRows.push_back(found->second);
    }
    event.findings.push_back(std::move(line));
  }
  Push(std::move(event));
}
