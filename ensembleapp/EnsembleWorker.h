#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EnsembleRows.h"
#include "EnsembleRun.h"

// What the worker hands the window: one happening of the set, for the row of the list it
// concerns.
struct EnsembleRowEvent {
  enum class Kind {
    Status,     // status: a status of the row's read-out
    Position,   // text: its position, once the identity is read
    Row,        // parameterRow: the parameter row that begins
    Ended,      // result: how the row's read-out ended
    Findings,   // findings: the set checks, once every read-out has ended
    Recovered,  // recovered: logs of a killed set found in the folder, before any read-out
    Refused,    // text: why the set did not begin (nothing was sent to a monitor)
    Finished,   // the set is over; text: the report page's path, "" when it was not written
  };
  Kind kind = Kind::Status;
  size_t row = 0;
  std::string text;
  ReadoutStatus status;
  int parameterRow = -1;
  EnsembleRowResult result;
  std::vector<EnsembleFindingLine> findings;
  std::vector<RecoveredLog> recovered;
};

// Applies an event to the model. True when the set is over (Refused or Finished).
bool ApplyEnsembleRowEvent(EnsembleRows& rows, const EnsembleRowEvent& event);

// How a member's read-out ended, for its row; `folder` is the log folder, where the history of
// its log tells when it was read out before and what changed since.
EnsembleRowResult RowResultOf(const EnsembleMemberOutcome& outcome, const std::string& folder);

// Runs one set on a thread of its own: prepares it (the folder can be written, the read-out
// program starts) before anything is sent, runs every read-out, writes the report page. Its
// progress waits in a queue for the window's thread; `notify` is called on the worker thread
// whenever the queue was empty and is not, so the window posts itself a message there and never
// waits for the set.
class EnsembleWorker : private EnsembleProgress {
 public:
  // `rows[i]` is the list row of monitor i of `options`; `reportPath` is the page to write.
  EnsembleWorker(EnsembleRunOptions options, std::vector<size_t> rows, std::string reportPath,
                 std::function<void()> notify);
  // Stops the set if it still runs and waits for the thread.
  ~EnsembleWorker() override;
  EnsembleWorker(const EnsembleWorker&) = delete;
  EnsembleWorker& operator=(const EnsembleWorker&) = delete;

  void Start();
  // From any thread: ends every read-out at once, as Ctrl-C does in the console.
  void Stop();
  // The events since the last call, in the order they happened.
  std::vector<EnsembleRowEvent> Take();

 private:
  void Work();
  void Push(EnsembleRowEvent event);

  void OnMemberStatus(size_t member, const ReadoutStatus& status) override;
  void OnMemberPosition(size_t member, const std::string& position) override;
  void OnMemberRow(size_t member, int row) override;
  void OnMemberEnded(size_t member, const EnsembleMemberOutcome& outcome) override;
  void OnEnsembleEnded() override;

  EnsembleRun m_run;
  std::vector<size_t> m_rows;
  std::string m_reportPath;
  std::function<void()> m_notify;
  std::mutex m_mutex;
  std::vector<EnsembleRowEvent> m_events;
  std::thread m_thread;
};
