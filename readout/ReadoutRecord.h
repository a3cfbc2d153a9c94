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
  // Set where the read-out had no value for the row (its text "?"): why. A text of another
  // version's log that does not convert has no value but is a text all the same.
  std::optional<NoValueReason> noValue;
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
  // The rows read that have no value, in row order; none when the rows were not read.
  std::vector<int> RowsWithoutValue() const;
  // Identity and all 49 values there: nothing a technician must read again.
  bool Complete() const { return IdentityRead() && parametersRead && RowsWithoutValue().empty(); }
};

// The record of what a read-out got (`values`); `source` is the port name ("COM1").
ReadoutRecord RecordOfValues(const ReadoutValues& values, const std::string& source);
// RecordOfValues of the values the read-out `readout` last got.
ReadoutRecord RecordOfReadout(const Readout& readout, const std::string& source);

// A record's text of a row (ParameterValueText without trailing blanks: "3  5" for "3  5 "),
// as the log parser reads it back.
std::string RecordRowText(int row, const std::optional<int32_t>& value);

// The value of a list line whose label takes `labelLength` characters ("%-20s %s"): what
// follows the blanks, trailing blanks dropped.
std::string ValueAfterLabel(const std::string& line, size_t labelLength);

// Row numbers in ascending order as ranges: "rows 21-48", "row 5", "rows 0, 2-3".
std::string RowRanges(const std::vector<int>& rows);

// What a stored read-out lacks, on one line; "" when the record is complete or its rows were not
// read. "the identity was not read", "28 of 49 parameter rows have no value (rows 21-48: no
// answer)", "3 of 49 parameter rows have no value (rows 0, 2: no number in the reply; row 40: no
// answer)", both joined by "; ". Rows of a log give no reason: "(rows 21-48)".
std::string MissingValuesText(const ReadoutRecord& record);
// The same as a set names its member: "incomplete (28 rows)", "incomplete (identity not read)",
// "incomplete (identity not read, 28 rows)"; "" when complete.
std::string IncompleteText(const ReadoutRecord& record);

// An info or row text as a person reads it: an empty one (not read, not reported) as "(none)".
std::string TextOrNone(const std::string& text);

// ---- Comparing two records ----

struct RecordDifference {
  std::string label;    // "Type:", "APPL Ver.:", " 0 Volume:"
  std::string oldText;  // as the log shows it; "" for an empty info line
  std::string newText;
  std::string name = {};  // the line's or row's name alone: "Type", "APPL Ver.", "Volume"; "36" for a row without one
};

// Every info line and parameter row whose text differs, in log order. Rows count only when
// both records hold them, and a row without a value on either side is no difference (see
// RowsWithoutValueIn).
std::vector<RecordDifference> CompareRecords(const ReadoutRecord& oldRecord, const ReadoutRecord& newRecord);
// The rows that have no value in one record or both, where both hold rows: not compared. Their
// texts as the records have them ("?" for no value).
std::vector<RecordDifference> RowsWithoutValueIn(const ReadoutRecord& oldRecord, const ReadoutRecord& newRecord);

// Whether the two records come from different monitors (other serial or other type, both known).
bool DifferentMonitors(const ReadoutRecord& a, const ReadoutRecord& b);

// The differences one a line, label column 20 wide: " 0 Volume:           100 -> 90"; an empty
// text shows as "(none)". Then the count: "1 difference", "3 differences" or "No differences".
// Then the rows `noValue` (RowsWithoutValueIn) under "Not compared, no value on one side:", a
// missing value as "no value": "21 Clock Source:     2 -> no value".
std::string DifferenceTableText(const std::vector<RecordDifference>& differences,
                                const std::vector<RecordDifference>& noValue = {});
// "Volume 100 -> 90", "Type Orv L50 -> Orv S10", "APPL Ver. (none) -> 1.2", "Volume 12 -> no
// value": the name without the row's number and colon.
std::string ShortDifferenceText(const RecordDifference& difference);

// ---- Changes since the last read-out ----

// What a read-out found in the log file it is about to replace.
struct ChangesSinceLastReadout {
  bool earlierLog = false;  // an earlier log was read; `differences` holds what changed since
  std::string notALog;      // the earlier file exists but is not a log: the parser's message
  // The identity of this read-out was not read: the earlier log of its name ("Unidentified
  // 0.txt") may be any other unidentified monitor's, and is not compared.
  bool notCompared = false;
  std::vector<RecordDifference> differences;
  std::vector<RecordDifference> noValue;  // rows not compared, a value missing on one side
};

// "Changes since the last read-out:" followed by DifferenceTableText; "" when there was no earlier log.
std::string ChangesSinceLastReadoutText(const ChangesSinceLastReadout& changes);

// The changes in a set's table: their number, "new" for a stored log with no earlier one, "not a
// log" when the file it replaced was none, "not compared" for a read-out without identity; ""
// when no log was stored.
std::string ChangesColumnText(const ChangesSinceLastReadout& changes, bool logStored);
