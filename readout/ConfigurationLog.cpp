#include "ConfigurationLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "FileReplacement.h"
#include "Names.h"
#include "ParameterFormat.h"
#include "TextFormat.h"

namespace {

// The first line of every log.
constexpr const char* kLogHeader = "Orv Monitor Configuration:";
constexpr size_t kQuotedLineMax = 60;

// A line as a message quotes it: printable ASCII, other bytes as \xNN, cut after about 60
// characters of the quote.
std::string Quoted(const std::string& line) {
  std::string out = "\"";
  for (size_t i = 0; i < line.size(); ++i) {
    if (out.size() > kQuotedLineMax) {
      out += "...";
      break;
    }
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == '"' || c == '\\')
      out += StringPrintf("\\%c", c);
    else if (c < 0x20 || c >= 0x7F)
      out += StringPrintf("\\x%02X", c);
    else
      out += static_cast<char>(c);
  }
  return out + "\"";
}

// The value a row's text stands for, in the row's kind; none for "?" and anything this version
// would not have written.
std::optional<int32_t> ValueOfRowText(int row, const std::string& text) {
  int32_t value = 0;
  switch (KindOfRow(row)) {
    case ParameterKind::Decimal:
      if (ParseWholeNumber(text, value)) return value;
      break;
    case ParameterKind::Hex:
      // "0x%02X" of an int: at least two hex digits, at most eight.
      if (text.size() >= 4 && text.size() <= 10 && text.compare(0, 2, "0x") == 0 &&
          text.find_first_not_of("0123456789ABCDEF", 2) == std::string::npos) {
        value = static_cast<int32_t>(std::strtoul(text.c_str() + 2, nullptr, 16));
        return value;
      }
      break;
    case ParameterKind::TwoByte: {
      const size_t blank = text.find(' ');
      if (blank == std::string::npos) break;
      int32_t high = 0;
      int32_t low = 0;
      if (ParseWholeNumber(text.substr(0, blank), high) && ParseWholeNumber(TrimLeft(text.substr(blank)), low) &&
          high >= 0 && high <= 255 && low >= 0 && low <= 255)
        return (high << 8) | low;
      break;
    }
  }
  return std::nullopt;
}

std::optional<int32_t> PositionCodeOf(const std::string& text) {
  for (int code = 0; code < kPositionNameCount; ++code)
    if (text == kPositionNames[code]) return code;
  int32_t number = 0;
  if (!text.empty() && ParseWholeNumber(text, number)) return number;
  return std::nullopt;
}

// The log's lines: split at LF, a CR before it and trailing blanks dropped.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(TrimRight(line));
    start = end + 1;
  }
  return lines;
}

class LogParser {
 public:
  LogParser(const std::string& text, const std::string& name, ReadoutRecord& record, std::string& error)
      : m_lines(LinesOf(text)), m_name(name), m_record(record), m_error(error) {}

  bool Parse() {
    if (m_lines.empty()) return Fail(m_name + ": empty file, not a log");
    if (!Expect(kLogHeader) || !Expect("")) return false;
    for (int i = 0; i < kInfoLineCount; ++i)
      if (!InfoLine(i)) return false;
    // The blank line between the two lists.
    if (!Expect("")) return false;
    for (int row = 0; row < kParameterCount; ++row) {
      for (const std::string& line : LogSectionLines(row))
        if (!Expect(TrimRight(line))) return false;
      if (!Row(row)) return false;
    }
    for (; m_next < m_lines.size(); ++m_next)
      if (!m_lines[m_next].empty()) return Fail(Where() + "end of the log expected, found " + Quoted(m_lines[m_next]));
    m_record.parametersRead = true;
    return true;
  }

 private:
  bool Fail(const std::string& message) {
    m_error = message;
    return false;
  }
  std::string Where() const { return m_name + ": line " + std::to_string(m_next + 1) + ", "; }
  // Whether the lines ran out before `what()`, which is made only then: an approved folder or a
  // history reads hundreds of logs.
  template <typename What>
  bool AtEnd(const What& what) {
    if (m_next < m_lines.size()) return false;
    Fail(Where() + "the log ends before " + what());
    return true;
  }

  bool Expect(const std::string& line) {
    if (AtEnd([&] { return line.empty() ? std::string("a blank line") : Quoted(line); })) return false;
    if (m_lines[m_next] != line)
      return Fail(Where() + (line.empty() ? std::string("a blank line") : Quoted(line)) + " expected, found " +
                  Quoted(m_lines[m_next]));
    ++m_next;
    return true;
  }

  // An info line is empty or its label followed by blanks and the value.
  bool InfoLine(int i) {
    const std::string label = kInfoLabels[i];
    if (AtEnd([&] { return "the " + Quoted(label) + " line"; })) return false;
    const std::string& line = m_lines[m_next];
    if (!line.empty()) {
      if (line.compare(0, label.size(), label) != 0 || line.size() == label.size() || !IsBlank(line[label.size()]))
        return Fail(Where() + Quoted(label) + " line expected, found " + Quoted(line));
      m_record.info[static_cast<size_t>(i)] = ValueAfterLabel(line, label.size());
    }
    ++m_next;
    return true;
  }

  // A row is its number right-aligned in two columns, a blank, its name and a colon, then blanks
  // and the value. The name is taken as the log has it, so that a log of another version reads.
  bool Row(int row) {
    if (AtEnd([&] { return StringPrintf("row %d", row); })) return false;
    const std::string& line = m_lines[m_next];
    const std::string number = RowNumberText(row);
    const size_t colon = line.find(':', number.size());
    if (line.compare(0, number.size(), number) != 0 || colon == std::string::npos)
      return Fail(Where() + StringPrintf("row %d expected, found ", row) + Quoted(line));
    ReadoutRow& r = m_record.rows[static_cast<size_t>(row)];
    r.label = line.substr(number.size(), colon - number.size());
    r.text = ValueAfterLabel(line, colon + 1);
    if (r.text.empty()) return Fail(Where() + StringPrintf("row %d has no value: ", row) + Quoted(line));
    r.value = ValueOfRowText(row, r.text);
    // What the read-out showed for a row without a value; the log does not keep why.
    if (r.text == ParameterValueText(row, std::nullopt)) r.noValue = NoValueReason::NotKept;
    ++m_next;
    return true;
  }

  std::vector<std::string> m_lines;
  size_t m_next = 0;
  const std::string& m_name;
  ReadoutRecord& m_record;
  std::string& m_error;
};

// Line ends are written as CR LF explicitly, so the file has the same bytes on every platform.
bool WriteList(FileReplacement& file, Readout& readout, ReadoutList list) {
  bool complete = true;
  const int count = readout.ListLineCount(list);
  for (int i = 0; i < count; ++i) complete = file.Write(readout.ListLine(list, i) + "\r\n") && complete;
  return complete;
}

}  // namespace

std::vector<std::string> LogSectionLines(int row) {
  const std::string heading = std::string(ParameterSection(row)) + " parameters:";
  if (row == 0) return {heading, " "};
  if (row == kGlobalParameterCount) return {" ", heading, " "};
  return {};
}

bool WriteConfigurationLog(Readout& readout) {
  const std::string path = LogFilePath(readout.logFolder, readout.logFileName);
  // The log takes the earlier one's place only once it is whole on the disk: a save that fails
  // or is cut off leaves the earlier log as it was, never a partial one under its name.
  SaveOptions options;
  options.keepHistory = readout.keepLogHistory;
  FileReplacement file(path, options);
  if (!file.Begin()) return false;

  bool complete = file.Write(std::string(kLogHeader) + "\r\n\r\n");
  complete = WriteList(file, readout, ReadoutList::Info) && complete;
  complete = file.Write("\r\n") && complete;
  complete = WriteList(file, readout, ReadoutList::Parameters) && complete;
  return complete && file.Commit();
}

bool ParseLog(const std::string& text, const std::string& name, ReadoutRecord& record, std::string& error) {
  record = ReadoutRecord{};
  record.source = name;
  const bool ok = LogParser(text, name, record, error).Parse();
  if (ok) record.positionCode = PositionCodeOf(record.Position());
  return ok;
}

bool ReadLogFile(const std::string& path, ReadoutRecord& record, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = path + ": cannot be read (" + std::strerror(errno) + ")";
    return false;
  }
  std::string text;
  char buffer[8192];
  size_t n = 0;
  bool tooLarge = false;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, n);
    if (text.size() > kMaxLogFileBytes) {
      tooLarge = true;
      break;
    }
  }
  const bool readError = std::ferror(file) != 0;
  if (tooLarge) {
    // Only the size is wanted now; the rest of the file is not read.
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fclose(file);
    error = size > 0 ? StringPrintf("%s: %ld bytes, too large for a log", path.c_str(), size)
                     : path + ": too large for a log";
    return false;
  }
  std::fclose(file);
  if (readError) {
    // A folder opens on POSIX and fails on the first read.
    error = path + ": cannot be read";
    return false;
  }
  return ParseLog(text, path, record, error);
}

ChangesSinceLastReadout ChangesSinceLastReadoutOf(const std::string& logPath, const ReadoutRecord& now) {
  ChangesSinceLastReadout changes;
  // Every monitor whose identity was not read gets one name: the file there is no earlier
  // read-out of this one.
  if (!now.IdentityRead()) {
    changes.notCompared = true;
    return changes;
  }
  std::FILE* probe = std::fopen(logPath.c_str(), "rb");
  if (probe == nullptr) {
    // No earlier file is the usual first read-out; one that is there but unreadable is named.
    if (errno != ENOENT) changes.notALog = logPath + ": cannot be read (" + std::strerror(errno) + ")";
    return changes;
  }
  std::fclose(probe);
  ReadoutRecord earlier;
  if (!ReadLogFile(logPath, earlier, changes.notALog)) return changes;
  changes.earlierLog = true;
  changes.differences = CompareRecords(earlier, now);
  changes.noValue = RowsWithoutValueIn(earlier, now);
  return changes;
}
