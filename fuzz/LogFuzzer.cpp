// fuzz_log: the log parser on any bytes. It must not crash or read past the input; a text it
// takes must read back the same after being written out again in the log writer's layout; a
// text it refuses gets one message naming the file and a line. Every text it takes is also
// escaped for HTML, which must leave no markup character.

#include <cstdint>
#include <cstring>
#include <string>

#include "ConfigurationLog.h"
#include "FuzzCheck.h"
#include "HtmlText.h"
#include "ReadoutRecord.h"
#include "TextFormat.h"

namespace {

// "%-20s %s" of the label and the value, by hand: texts may hold a NUL.
std::string Line(const std::string& label, const std::string& value) {
  return label + std::string(label.size() < 20 ? 20 - label.size() : 0, ' ') + " " + value + "\r\n";
}

// The record in the log writer's layout: label column 20 wide, CR LF line ends.
std::string WrittenAgain(const ReadoutRecord& r) {
  std::string log = "Orv Monitor Configuration:\r\n\r\n";
  for (int i = 0; i < kInfoLineCount; ++i) {
    const std::string& value = r.info[static_cast<size_t>(i)];
    log += value.empty() ? std::string("\r\n") : Line(kInfoLabels[i], value);
  }
  log += "\r\nGlobal parameters:\r\n \r\n";
  for (int row = 0; row < kParameterCount; ++row) {
    if (row == 16) log += " \r\nLocal parameters:\r\n \r\n";
    const ReadoutRow& x = r.rows[static_cast<size_t>(row)];
    log += Line(StringPrintf("%2d ", row) + x.label + ":", x.text);
  }
  return log;
}

void CheckEscaped(const std::string& text) {
  const std::string html = HtmlEscape(text);
  FUZZ_CHECK(html.find_first_of("<>\"'") == std::string::npos, "markup left in \"%s\"", html.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A log is about 2 KB; a few times that covers every layout.
  if (size > 16384) size = 16384;
  const std::string text(reinterpret_cast<const char*>(data), size);
  ReadoutRecord record;
  std::string error;
  if (!ParseLog(text, "f.txt", record, error)) {
    FUZZ_CHECK(error.rfind("f.txt: ", 0) == 0, "message \"%s\"", error.c_str());
    FUZZ_CHECK(error.size() < 200, "message of %zu characters", error.size());
    return 0;
  }
  FUZZ_CHECK(record.parametersRead, "a log taken without its rows");
  for (const ReadoutRow& row : record.rows) {
    FUZZ_CHECK(!row.text.empty(), "a row without value");
    CheckEscaped(row.label);
    CheckEscaped(row.text);
  }
  for (const std::string& info : record.info) CheckEscaped(info);

  ReadoutRecord again;
  FUZZ_CHECK(ParseLog(WrittenAgain(record), "f.txt", again, error), "written again: %s", error.c_str());
  FUZZ_CHECK(again.info == record.info, "info lines differ once written again");
  for (int row = 0; row < kParameterCount; ++row) {
    const ReadoutRow& a = record.rows[static_cast<size_t>(row)];
    const ReadoutRow& b = again.rows[static_cast<size_t>(row)];
    FUZZ_CHECK(a.label == b.label && a.text == b.text && a.value == b.value, "row %d differs once written again", row);
  }
  FUZZ_CHECK(CompareRecords(record, again).empty(), "differences against itself");
  return 0;
}
