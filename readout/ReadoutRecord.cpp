#include "ReadoutRecord.h"

#include <cstring>

#include "Names.h"
#include "ParameterFormat.h"
#include "TextFormat.h"

ReadoutRecord RecordOfReadout(const Readout& readout, const std::string& source) {
  ReadoutRecord record;
  record.source = source;
  for (int i = 0; i < kInfoLineCount; ++i) {
    const std::string& line = readout.m_strInfo[i];
    const size_t labelLength = std::strlen(kInfoLabels[i]);
    if (line.size() > labelLength) record.info[static_cast<size_t>(i)] = ValueAfterLabel(line, labelLength);
  }
  if (record.IdentityRead()) record.positionCode = readout.m_positionCode;
  record.parametersRead = readout.m_parametersRead;
  if (record.parametersRead) {
    for (int row = 0; row < kParameterCount; ++row) {
      ReadoutRow& r = record.rows[static_cast<size_t>(row)];
      const auto& value = readout.m_parameterValues[static_cast<size_t>(row)];
      r.label = kParameterNames[row];
      // The text of the list line, so that it compares equal to the same row read from the log.
      r.text = ValueAfterLabel(ParameterLine(row, value), kLabelColumns);
      r.value = value;
    }
  }
  return record;
}

std::string ValueAfterLabel(const std::string& line, size_t labelLength) {
  return TrimRight(TrimLeft(line.substr(labelLength)));
}

std::string TextOrNone(const std::string& text) { return text.empty() ? std::string("(none)") : text; }

std::vector<RecordDifference> CompareRecords(const ReadoutRecord& oldRecord, const ReadoutRecord& newRecord) {
  std::vector<RecordDifference> differences;
  for (int i = 0; i < kInfoLineCount; ++i) {
    const auto& a = oldRecord.info[static_cast<size_t>(i)];
    const auto& b = newRecord.info[static_cast<size_t>(i)];
    if (a != b) differences.push_back({kInfoLabels[i], a, b});
  }
  if (oldRecord.parametersRead && newRecord.parametersRead) {
    for (int row = 0; row < kParameterCount; ++row) {
      const auto& a = oldRecord.rows[static_cast<size_t>(row)];
      const auto& b = newRecord.rows[static_cast<size_t>(row)];
      if (a.text != b.text) differences.push_back({ParameterLabel(row), a.text, b.text});
    }
  }
  return differences;
}

bool DifferentMonitors(const ReadoutRecord& a, const ReadoutRecord& b) {
  const auto differs = [&](InfoLine line) {
    const auto& x = a.info[line];
    const auto& y = b.info[line];
    return !x.empty() && !y.empty() && x != y;
  };
  return differs(kInfoSerial) || differs(kInfoType);
}

std::string DifferenceTableText(const std::vector<RecordDifference>& differences) {
  std::string text;
  for (const RecordDifference& d : differences)
    text += LabelledLine(d.label, TextOrNone(d.oldText) + " -> " + TextOrNone(d.newText)) + "\n";
  if (differences.empty()) return text + "No differences\n";
  return text + std::to_string(differences.size()) + (differences.size() == 1 ? " difference\n" : " differences\n");
}

std::string ChangesSinceLastReadoutText(const ChangesSinceLastReadout& changes) {
  if (!changes.earlierLog) return "";
  return "Changes since the last read-out:\n" + DifferenceTableText(changes.differences);
}

std::string ChangesColumnText(const ChangesSinceLastReadout& changes, bool logStored) {
  if (!changes.notALog.empty()) return "not a log";
  if (!changes.earlierLog) return logStored ? "new" : "";
  return std::to_string(changes.differences.size());
}
