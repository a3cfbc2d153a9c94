#pragma once

#include <string>
#include <vector>

#include "ReadoutRecord.h"

// The approved configuration of an installation: a folder of logs, one per monitor, copied there
// when the set was calibrated ("approved"). A later read-out is compared with its monitor's
// approved log, matched by model and serial, so that a change shows however many read-outs came
// in between. The folder is plain: the logs as the read-out stored them, and the approvals each
// one replaced in its history/ (as a log folder keeps the logs a read-out replaced), so that
// `veltrask-cli history --dir APPROVED` lists the approvals over time.

// One approved log.
struct ApprovedLog {
  std::string path;      // its path: "<folder>/Orv L50 123456.txt"
  std::string fileName;  // "Orv L50 123456.txt"
  ReadoutRecord record;  // source: the path
};

// A file of the approved folder that should be an approved log and is none.
struct UnusableApproval {
  std::string fileName;
  std::string reason;  // the parser's message ("<path>: line 12, ..."), or why it was not read
};

struct ApprovedFolder {
  std::string path;
  std::vector<ApprovedLog> logs;           // by file name
  std::vector<UnusableApproval> unusable;  // by file name
};

// Reads every approved log of `folder`: each "*.txt" directly in it (history/ and other files
// are not approvals). A .txt that is not a log, or not a regular file of its own (a symbolic
// link is not followed), goes to `unusable` with the reason. False, with `error` naming the
// folder, when the folder is missing or cannot be read ("approved folder X: cannot be read
// (...)"); an empty folder is good (nothing approved yet).
bool LoadApprovedFolder(const std::string& folder, ApprovedFolder& approved, std::string& error);

// The approved log of the monitor `now` was read from: same model and serial, both known.
// Null when there is none (or the identity of `now` was not read).
const ApprovedLog* FindApprovedLog(const ApprovedFolder& approved, const ReadoutRecord& now);

// One monitor's read-out against its approved log.
struct ApprovalDrift {
  enum class State {
    Same,           // an approved log, and no row differs
    Changed,        // an approved log, and `differences` holds what differs
    NotApproved,    // no approved log of this model and serial
    Unusable,       // its approved log is there but unusable (`unusable` says why)
    NotIdentified,  // the identity was not read: nothing to match (the read-out's failure says it)
  };
  State state = State::NotIdentified;
  std::string approvedLog;  // the approved log compared with (its path); "" for none
  // Each info line and row whose value differs: oldText the approved value, newText the value
  // now, in log order. Model and serial are the match, so never among them.
  std::vector<RecordDifference> differences;
  // The lines and rows without a value on one side or both (a row read as "?", an empty version
  // line, rows a failed read-out did not read): unknown, not a change. Labels as in the log
  // ("Volume", "APPL Ver."), in log order, the info lines first; unknownRows are the rows among
  // them; rowsNotRead says that all 49 rows are unknown.
  std::vector<std::string> unknown;
  std::vector<int> unknownRows;
  bool rowsNotRead = false;
  std::string unusable;  // Unusable: the reason
  // What a set counts: a change, a monitor without an approval or with an unusable one.
  bool Counts() const { return state == State::Changed || state == State::NotApproved || state == State::Unusable; }
};

// Compares `now` with its approved log in `approved`. A monitor whose approved log is unusable
// (the unusable file bears its log's name, "<model> <serial>.txt") is Unusable, not NotApproved.
ApprovalDrift DriftOfRecord(const ApprovedFolder& approved, const ReadoutRecord& now);

// A set's read-outs against the approved folder.
struct ApprovalAudit {
  std::vector<ApprovalDrift> drifts;  // one per record, in the order given
  // The approved logs that no record matched (approved monitors that were not read out):
  // indexes into ApprovedFolder::logs.
  std::vector<size_t> notRead;
  std::vector<UnusableApproval> unusable;  // every unusable file of the folder
  // Whether anything differs from the approval: a change, a monitor not approved, an approved
  // one not read, an unusable approved log.
  bool Differs() const;
};

// Audits `records` (the monitors read out; a record whose identity was not read is
// NotIdentified and matches nothing) against `approved`. With `listNotRead` false (a single
// read-out, which reads one monitor of the installation), notRead stays empty.
ApprovalAudit AuditAgainstApproved(const ApprovedFolder& approved, const std::vector<const ReadoutRecord*>& records,
                                   bool listNotRead = true);

// ---- Approving ----

// The logs `selectors` name in `dir`: each SERIAL picks the logs there whose serial it is, each
// LOG one log file (with its folder, or in `dir`); no selector picks every log in `dir` ("*.txt"
// that is a log; history/ and other files left out). Paths in the order found, each once. False
// with one problem per selector that picks nothing or file that is not a log, and for a `dir`
// that cannot be read.
bool LogsToApprove(const std::string& dir, const std::vector<std::string>& selectors, std::vector<std::string>& logs,
                   std::vector<std::string>& problems);

// What approving one log did.
struct ApprovalResult {
  enum class Kind { New, Replaced, Unchanged, Failed };
  Kind kind = Kind::Failed;
  std::string log;       // the log approved (its path as given)
  std::string approved;  // its copy in the approved folder
  std::string error;     // Failed: why
};

// How many of `logs` would replace an approved log (one of the same file name whose bytes
// differ), for a confirmation ("replaces 3 approved logs").
size_t ApprovalsReplaced(const std::string& approvedFolder, const std::vector<std::string>& logs);

// Copies each of `logs` into `approvedFolder` (made when missing) under its own file name,
// through the save sequence of the logs with history kept: an approved log it replaces stays in
// "<approvedFolder>/history/<name>/". A copy equal to the approval there is left alone
// (Unchanged: no history entry for nothing). A file that is not a log is not copied (Failed).
// One result per log, in order; true when none failed.
bool ApproveLogs(const std::vector<std::string>& logs, const std::string& approvedFolder,
                 std::vector<ApprovalResult>& results);

// ---- Texts ----

// "Orv L50 123456": model and serial, as the log is named; "(none)" for either not read.
std::string MonitorIdentityText(const ReadoutRecord& record);

// An approved monitor that was not read out, as a list names it: "Orv L50 4102.txt (R Front)".
std::string ApprovedNotReadText(const ApprovedLog& log);

// One monitor's drift as the section shows it under its name, each line ending in a line end:
//   Volume:              approved 100, now 90
//   no approved log (Orv L50 123456)
//   its approved log is unusable: <reason>
//   unknown (no value to compare): 18 Delay, 19 Calib. Vol.
// "" for Same without unknowns and for NotIdentified.
std::string DriftText(const ApprovalDrift& drift, const ReadoutRecord& now);
// The unknown lines and rows on one line: "APPL Ver., 18 Delay, 19 Calib. Vol."; more than
// three rows as ranges ("APPL Ver., rows 21-48"), rows not read as "every parameter row (not
// read)". "" when nothing is unknown.
std::string UnknownText(const ApprovalDrift& drift);
