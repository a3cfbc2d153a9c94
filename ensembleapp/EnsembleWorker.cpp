/*
 * Runs a set of read-outs on a thread of its own and turns its callbacks into events for the list.
 * Work prepares the set, runs it and has the report written, while the callbacks translate member
 * indexes into list rows and queue events through Push. The receiving side empties the queue with
 * Take and hands each event to ApplyEnsembleRowEvent. Both sides share only that queue under
 * m_mutex, and the last event of a set is either Refused or Finished.
 */
#include "EnsembleWorker.h"

#include <map>
#include <utility>

#include "EnsembleLogs.h"
#include "ExitStatus.h"

bool ApplyEnsembleRowEvent(EnsembleRows& rows, const EnsembleRowEvent& event) {
  switch (event.kind) {
    case EnsembleRowEvent::Kind::Status:
      rows.OnStatus(event.row, event.status);
      return false;
    case EnsembleRowEvent::Kind::Position:
      rows.OnPosition(event.row, event.text);
      return false;
    case EnsembleRowEvent::Kind::Row:
      rows.OnParameterRow(event.row, event.parameterRow);
      return false;
    case EnsembleRowEvent::Kind::Ended:
      rows.OnEnded(event.row, event.result);
      return false;
    case EnsembleRowEvent::Kind::Findings:
      rows.OnFindings(event.findings);
      return false;
    case EnsembleRowEvent::Kind::Recovered:
      rows.OnRecovered(event.recovered);
      return false;
    case EnsembleRowEvent::Kind::Refused:
      rows.Refuse(event.text);
      return true;
    case EnsembleRowEvent::Kind::Finished:
      rows.Finish();
      return true;
  }
  return false;
}

EnsembleRowResult RowResultOf(const EnsembleMemberOutcome& outcome, const std::string& folder) {
  EnsembleRowResult result;
  result.phase = outcome.stopped                         ? RowPhase::Stopped
                 : outcome.noMonitor                     ? RowPhase::NoMonitor
                 : outcome.exitStatus == kExitDone       ? RowPhase::Done
                 : outcome.exitStatus == kExitIncomplete ? RowPhase::Incomplete
                                                         : RowPhase::Failed;
  // Where nothing answered, the row says what the read-out said, as the console's summary does
  // for a port it was given: silence and a port that went away read differently there.
  if (outcome.noMonitor && !outcome.status.empty()) {
    // EndingText gets a copy with noMonitor cleared, so the outcome itself and the NoMonitor phase
    // chosen above stay as they are.
    EnsembleMemberOutcome failed = outcome;
    failed.noMonitor = false;
    result.ending = EndingText(failed);
  } else {
    result.ending = outcome.ending;
  }
  result.record = outcome.record;
  // A read-out stopped half-way left no record; its position came with its events.
  if (result.record.Position().empty()) result.record.info[kInfoPosition] = outcome.position;
  result.logFile = outcome.logFile;
  result.changes = outcome.changes;
  // Without a stored log there is no name to look up in the history, and a non-empty notALog keeps
  // the changes exactly as the outcome reported them.
  if (outcome.logFile.empty() || !result.changes.notALog.empty()) return result;
  // The file the log replaced is kept in history, unless it was no log: the newest log there is
  // the last read-out.
  EarlierReadout earlier = EarlierReadoutOf(folder, outcome.logFile, outcome.record);
  // When nothing earlier is found, the outcome's own changes stand and previousTime stays empty.
  if (earlier.found) {
    result.changes.earlierLog = true;
    result.changes.differences = std::move(earlier.differences);
    result.changes.noValue = std::move(earlier.noValue);
    result.previousTime = earlier.time;
  }
  return result;
}

EnsembleWorker::EnsembleWorker(EnsembleRunOptions options, std::vector<size_t> rows, std::string reportPath,
                               std::function<void()> notify)
    : m_run(std::move(options)),
      m_rows(std::move(rows)),
      m_reportPath(std::move(reportPath)),
      m_notify(std::move(notify)) {}

EnsembleWorker::~EnsembleWorker() {
  // Stopping comes before the join, which would otherwise wait for the whole set. A worker that
  // was never started has no joinable thread and skips the join.
  Stop();
  if (m_thread.joinable()) m_thread.join();
}

void EnsembleWorker::Start() { m_thread = std::thread(&EnsembleWorker::Work, this); }

void EnsembleWorker::Stop() { m_run.Stop(); }

std::vector<EnsembleRowEvent> EnsembleWorker::Take() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<EnsembleRowEvent> events;
  // The swap hands over the whole batch and leaves the queue empty, which is what makes the next
  // Push notify again.
  events.swap(m_events);
  return events;
}

void EnsembleWorker::Push(EnsembleRowEvent event) {
  bool wasEmpty = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    wasEmpty = m_events.empty();
    m_events.push_back(std::move(event));
  }
  // Called after the lock is released, so a notify that calls Take does not deadlock. Three events
  // pushed before one Take give a single call, so the receiver must handle the whole batch.
  if (wasEmpty) m_notify();
}

void EnsembleWorker::Work() {
  const int prepared = m_run.Prepare();
  // Told even when the set goes no further: logs have moved.
  if (!m_run.RecoveredLogs().empty()) {
    EnsembleRowEvent recovered;
    recovered.kind = EnsembleRowEvent::Kind::Recovered;
    recovered.recovered = m_run.RecoveredLogs();
    Push(std::move(recovered));
  }
  if (prepared != kExitDone) {
    EnsembleRowEvent refused;
    refused.kind = EnsembleRowEvent::Kind::Refused;
    refused.text = m_run.PrepareError();
    Push(std::move(refused));
    // Refused already ends the set for the receiver, so no Finished follows it.
    return;
  }
  m_run.Run(*this);
  EnsembleRowEvent finished;
  finished.kind = EnsembleRowEvent::Kind::Finished;
  std::string error;
  // A stopped set skips WriteReport altogether; then, as when writing fails, the text stays empty.
  if (!m_run.StopRequested() && m_run.WriteReport(m_reportPath, error)) finished.text = m_reportPath;
  Push(std::move(finished));
}

void EnsembleWorker::OnMemberStatus(size_t member, const ReadoutStatus& status) {
  // The kind is left at its default, Status.
  EnsembleRowEvent event;
  event.row = m_rows.at(member);
  event.status = status;
  Push(std::move(event));
}

void EnsembleWorker::OnMemberPosition(size_t member, const std::string& position) {
  EnsembleRowEvent event;
  event.kind = EnsembleRowEvent::Kind::Position;
  event.row = m_rows.at(member);
  event.text = position;
  Push(std::move(event));
}

void EnsembleWorker::OnMemberRow(size_t member, int row) {
  EnsembleRowEvent event;
  event.kind = EnsembleRowEvent::Kind::Row;
  event.row = m_rows.at(member);
  event.parameterRow = row;
  Push(std::move(event));
}

void EnsembleWorker::OnMemberEnded(size_t member, const EnsembleMemberOutcome& outcome) {
  EnsembleRowEvent event;
  event.kind = EnsembleRowEvent::Kind::Ended;
  event.row = m_rows.at(member);
  // The history lookup is done here, before queueing, so that applying the event needs no file
  // access.
  event.result = RowResultOf(outcome, m_run.Folder());
  Push(std::move(event));
}

void EnsembleWorker::OnEnsembleEnded() {
  // The checks name members by their labels; the rows they stand for are the members' rows.
  std::map<std::string, size_t> rowOfLabel;
  for (size_t i = 0; i < m_rows.size(); ++i) rowOfLabel[m_run.Label(i)] = m_rows[i];
  const std::vector<EnsembleMember>& checked = m_run.Checked();
  EnsembleRowEvent event;
  event.kind = EnsembleRowEvent::Kind::Findings;
  for (const EnsembleFinding& f : m_run.Findings()) {
    EnsembleFindingLine line{f.text, {}};
    for (size_t odd : f.odd) {
      // An odd index counts in Checked(), not among the members, hence the detour by label: if odd
      // 1 is labelled as member 3 and m_rows[3] is 7, row 7 is marked. An index out of range or an
      // unknown label marks nothing, but the finding's text is still listed.
      const auto found = odd < checked.size() ? rowOfLabel.find(checked[odd].label) : rowOfLabel.end();
      if (found != rowOfLabel.end()) line.oddRows.push_back(found->second);
    }
    event.findings.push_back(std::move(line));
  }
  Push(std::move(event));
}
