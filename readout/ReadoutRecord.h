#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Readout.h"

// The record of one read-out: what a technician sees of a monitor, the same whether it comes
// from a live read-out or from a stored log file. Texts are those the lists and the log show,
// without the label column and without trailing blanks (an editor may drop them from a log).
struct ReadoutRow {
  std::string label;             // the row's name as the log shows it ("Volume"; "" for rows 36, 37)
  std::string text;              // the value as the log shows it ("100", "0x1F", "11 3", "?")
  std::optional<int32_t> value;  // the value where the text converts in the row's kind; none for "?"
};

struct ReadoutRecord {
  std::string source;  // the port name ("COM1") of a live read-out, the path of a log

  // The seven info texts, indexed by InfoLine: "Orv L50", "L Front", "123456", "1.0", ...; ""
  // where the line was empty (identity not read, version not reported). A model or position the
  // tables do not know shows as its number, a log from another version as whatever it holds.
  std::array<std::string, kInfoLineCount> info;
  // The position code where it is known: from a live read-out, or a log whose position text
  // is a name of this version's table or a number.
  std::optional<int32_t> positionCode;

  bool parametersRead = false;  // the 49 rows below were read; false leaves them empty
  std::array<ReadoutRow, kParameterCount> rows;

  const std::string& Type() const { return info[kInfoType]; }
  const std::string& Position() const { return info[kInfoPosition]; }
  const std::string& Serial() const { return info[kInfoSerial]; }
  bool IdentityRead() const { return !Type().empty(); }
};

// The record of the read-out `readout` last made; `source` is the port name ("COM1").
ReadoutRecord RecordOfReadout(const Readout& readout, const std::string& source);

// The value of a list line whose label takes `labelLength` characters ("%-20s %s"): what
// follows the blanks, trailing blanks dropped.
std::string ValueAfterLabel(const std::string& line, size_t labelLength);

// An info or row text as a person reads it: an empty one (not read, not reported) as "(none)".
std::string TextOrNone(const std::string& text);

// ---- Comparing two records ----

struct RecordDifference {
  std::string label;    // "Type:", "APPL Ver.:", " 0 Volume:"
  std::string oldText;  // as the log shows it; "" for an empty info line
  std::string newText;
};

// Every info line and parameter row whose text differs, in log order. Rows count only when
// both records hold them.
std::vector<RecordDifference> CompareRecords(const ReadoutRecord& oldRecord, const ReadoutRecord& newRecord);

// Whether the two records come from different monitors (other serial or other type, both known).
bool DifferentMonitors(const ReadoutRecord& a, const ReadoutRecord& b);

// The differences one a line, label column 20 wide: " 0 Volume:           100 -> 90"; an empty
// text shows as "(none)". Then the count: "1 difference", "3 differences" or "No differences".
std::string DifferenceTableText(const std::vector<RecordDifference>& differences);

// ---- Changes since the last read-out ----

// What a read-out found in the log file it is about to replace.
struct ChangesSinceLastReadout {
  bool earlierLog = false;  // an earlier log was read; `differences` holds what changed since
  std::string notALog;      // the earlier file exists but is not a log: the parser's message
  std::vector<RecordDifference> differences;
};

// "Changes since the last read-out:" followed by DifferenceTableText; "" when there was no earlier log.
std::string ChangesSinceLastReadoutText(const ChangesSinceLastReadout& changes);

// The changes in a set's table: their number, "new" for a stored log with no earlier one, "not a
// log" when the file it replaced was none; "" when no log was stored.
std::string ChangesColumnText(const ChangesSinceLastReadout& changes, bool logStored);
