/*
 * Builds the comparable record of a read-out, compares two records and words the results for
 * people. RecordOfValues turns raw values into the texts that comparisons work on. CompareRecords
 * and RowsWithoutValueIn then split the rows between them: a row lacking a value on either side
 * goes to the second and is never counted as a difference. The text functions below take those
 * lists, or a single record, and change nothing.
 */
#include "ReadoutRecord.h"

#include <utility>

#include "Names.h"
#include "ParameterFormat.h"
#include "TextFormat.h"

// Goes by `noValue`, not by an empty `value`: a row whose text merely did not convert is not
// listed.
std::vector<int> ReadoutRecord::RowsWithoutValue() const {
  std::vector<int> missing;
  if (!parametersRead) return missing;
  for (int row = 0; row < kParameterCount; ++row)
    if (rows[static_cast<size_t>(row)].noValue) missing.push_back(row);
  return missing;
}

std::string RecordRowText(int row, const std::optional<int32_t>& value) {
  return TrimRight(ParameterValueText(row, value));
}

// A record whose parameters were not read keeps default rows, so `parametersRead` must be checked
// before the rows are used.
ReadoutRecord RecordOfValues(const ReadoutValues& values, const std::string& source) {
  ReadoutRecord record;
  record.source = source;
  for (int i = 0; i < kInfoLineCount; ++i)
    record.info[static_cast<size_t>(i)] = InfoText(values.identity, static_cast<InfoLine>(i));
  // Left unset without an identity, so that the code of an unread identity is not taken for a real
  // position.
  if (values.identity.read) record.positionCode = values.identity.positionCode;
  record.parametersRead = values.parametersRead;
  if (record.parametersRead) {
    for (int row = 0; row < kParameterCount; ++row) {
      ReadoutRow& r = record.rows[static_cast<size_t>(row)];
      const ParameterReading& reading = values.rows[static_cast<size_t>(row)];
      r.label = kParameterNames[row];
      r.text = RecordRowText(row, reading.value);
      r.value = reading.value;
      // The reason is copied only when there is no value; a set `noValue` is what marks the row as
      // missing from here on.
      if (!reading.value) r.noValue = reading.reason;
    }
  }
  return record;
}

ReadoutRecord RecordOfReadout(const Readout& readout, const std::string& source) {
  return RecordOfValues(readout.values, source);
}

// The line must have at least `labelLength` characters, or substr throws. With 20, a label padded
// to 20 columns followed by " Orv L50" gives "Orv L50"; a line that ends with its label gives "".
std::string ValueAfterLabel(const std::string& line, size_t labelLength) {
  return TrimRight(TrimLeft(line.substr(labelLength)));
}

std::string TextOrNone(const std::string& text) { return text.empty() ? std::string("(none)") : text; }

namespace {

// A row's text with the "?" of a row without a value as "no value".
std::string RowTextOrNoValue(const std::string& text) { return text == "?" ? std::string("no value") : text; }

// The name of info line `line`: its label without the colon ("APPL Ver.").
std::string InfoName(int line) {
  std::string name = kInfoLabels[line];
  if (!name.empty() && name.back() == ':') name.pop_back();
  return name;
}

// The name of a row as its label gives it (ParameterLabel); its number where it has none (rows
// 36, 37).
std::string RowName(int row) {
  return kParameterNames[row][0] == '\0' ? std::to_string(row) : std::string(kParameterNames[row]);
}

}  // namespace

// Info lines are compared even when one side is empty, so a version reported only once shows as a
// difference. Rows are compared by text, not by number.
std::vector<RecordDifference> CompareRecords(const ReadoutRecord& oldRecord, const ReadoutRecord& newRecord) {
  std::vector<RecordDifference> differences;
  for (int i = 0; i < kInfoLineCount; ++i) {
    const auto& a = oldRecord.info[static_cast<size_t>(i)];
    const auto& b = newRecord.info[static_cast<size_t>(i)];
    if (a != b) differences.push_back({kInfoLabels[i], a, b, InfoName(i)});
  }
  if (oldRecord.parametersRead && newRecord.parametersRead) {
    for (int row = 0; row < kParameterCount; ++row) {
      const auto& a = oldRecord.rows[static_cast<size_t>(row)];
      const auto& b = newRecord.rows[static_cast<size_t>(row)];
      // A row going from "12" to "?" says nothing about the monitor's setting, so it is left to
      // RowsWithoutValueIn.
      if (a.text != b.text && !a.noValue && !b.noValue)
        differences.push_back({ParameterLabel(row), a.text, b.text, RowName(row)});
    }
  }
  return differences;
}

std::vector<RecordDifference> RowsWithoutValueIn(const ReadoutRecord& oldRecord, const ReadoutRecord& newRecord) {
  std::vector<RecordDifference> rows;
  if (!oldRecord.parametersRead || !newRecord.parametersRead) return rows;
  for (int row = 0; row < kParameterCount; ++row) {
    const auto& a = oldRecord.rows[static_cast<size_t>(row)];
    const auto& b = newRecord.rows[static_cast<size_t>(row)];
    if (a.noValue || b.noValue) rows.push_back({ParameterLabel(row), a.text, b.text, RowName(row)});
  }
  return rows;
}

// Each pass takes the longest run of consecutive numbers starting at i, then continues after it.
// For 0, 2, 3 the first run is just 0 and the second spans 2 to 3, giving "rows 0, 2-3". The
// numbers must be ascending for runs to be found.
std::string RowRanges(const std::vector<int>& rows) {
  std::string text = rows.size() == 1 ? "row " : "rows ";
  for (size_t i = 0; i < rows.size();) {
    size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
    text += (i > 0 ? ", " : "") + std::to_string(rows[i]);
    if (j > i) text += "-" + std::to_string(rows[j]);
    i = j + 1;
  }
  return text;
}

std::string MissingValuesText(const ReadoutRecord& record) {
  std::string text;
  if (!record.IdentityRead()) text = "the identity was not read";
  const std::vector<int> missing = record.RowsWithoutValue();
  if (missing.empty()) return text;
  // The rows grouped by why, each group in row order, the groups by their first row.
  std::vector<std::pair<NoValueReason, std::vector<int>>> groups;
  for (int row : missing) {
    // Dereferencing is allowed because RowsWithoutValue returns only rows whose `noValue` is set.
    const NoValueReason reason = *record.rows[static_cast<size_t>(row)].noValue;
    auto group = groups.begin();
    while (group != groups.end() && group->first != reason) ++group;
    // insert may move the vector's elements, so the iterator it returns replaces the old one
    // before the row is added.
    if (group == groups.end()) group = groups.insert(groups.end(), {reason, {}});
    group->second.push_back(row);
  }
  std::string why;
  for (const auto& [reason, rows] : groups) {
    why += (why.empty() ? "" : "; ") + RowRanges(rows);
    // NotKept adds no wording of its own, which leaves just the row numbers in the brackets.
    if (reason != NoValueReason::NotKept) why += std::string(": ") + NoValueReasonText(reason);
  }
  return text + (text.empty() ? "" : "; ") +
         StringPrintf("%d of %d parameter rows have no value (%s)", static_cast<int>(missing.size()), kParameterCount,
                      why.c_str());
}

std::string IncompleteText(const ReadoutRecord& record) {
  std::string what;
  if (!record.IdentityRead()) what = "identity not read";
  const size_t missing = record.RowsWithoutValue().size();
  if (missing > 0) what += (what.empty() ? "" : ", ") + std::to_string(missing) + (missing == 1 ? " row" : " rows");
  return what.empty() ? what : "incomplete (" + what + ")";
}

// A text missing on either side proves nothing, so only two known and unequal texts count. Serial
// "123456" against "" does not make the monitors different.
bool DifferentMonitors(const ReadoutRecord& a, const ReadoutRecord& b) {
  const auto differs = [&](InfoLine line) {
    const auto& x = a.info[line];
    const auto& y = b.info[line];
    return !x.empty() && !y.empty() && x != y;
  };
  return differs(kInfoSerial) || differs(kInfoType);
}

std::string DifferenceTableText(const std::vector<RecordDifference>& differences,
                                const std::vector<RecordDifference>& noValue) {
  std::string text;
  for (const RecordDifference& d : differences)
    text += LabelledLine(d.label, TextOrNone(d.oldText) + " -> " + TextOrNone(d.newText)) + "\n";
  // The count covers `differences` alone; the rows listed after it are not part of it.
  if (differences.empty())
    text += "No differences\n";
  else
    text += std::to_string(differences.size()) + (differences.size() == 1 ? " difference\n" : " differences\n");
  if (!noValue.empty()) text += "Not compared, no value on one side:\n";
  for (const RecordDifference& d : noValue)
    text += LabelledLine(d.label, RowTextOrNoValue(d.oldText) + " -> " + RowTextOrNoValue(d.newText)) + "\n";
  return text;
}

// An empty text becomes "(none)" first, and "?" becomes "no value" after that; neither result is
// changed by the other step.
std::string ShortDifferenceText(const RecordDifference& difference) {
  return difference.name + " " + RowTextOrNoValue(TextOrNone(difference.oldText)) + " -> " +
         RowTextOrNoValue(TextOrNone(difference.newText));
}

std::string ChangesSinceLastReadoutText(const ChangesSinceLastReadout& changes) {
  if (!changes.earlierLog) return "";
  return "Changes since the last read-out:\n" + DifferenceTableText(changes.differences, changes.noValue);
}

// The order of the tests decides which text wins: an unreadable earlier file comes before the
// missing identity, and both come before "new". An earlier log without differences gives "0",
// which keeps it apart from "new".
std::string ChangesColumnText(const ChangesSinceLastReadout& changes, bool logStored) {
  if (!changes.notALog.empty()) return "not a log";
  if (changes.notCompared && logStored) return "not compared";
  if (!changes.earlierLog) return logStored ? "new" : "";
  return std::to_string(changes.differences.size());
}
