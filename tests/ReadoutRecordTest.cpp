/*
 * Checks the text log as a source of read-out records. Simulated read-outs write real logs, which
 * ReadLogFile and ParseLog turn back into records to be compared with the record taken from the
 * read-out itself. Hand-made and damaged variants then fix what is still accepted and the exact
 * message for what is not. The last tests compare two records and build the list of changes
 * against the log of an earlier read-out. Most of them start from HealthyLog, whose text is
 * produced once and then altered by each test.
 */
#include "ReadoutRecord.h"

#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "ConfigurationLog.h"
#include "ParameterFormat.h"
#include "RecordingReadout.h"
#include "SameRecord.h"
#include "SimulatedReadout.h"
#include "TempFolder.h"

namespace {

// One monitor to simulate; the label names it in the output of a failing check.
struct LogCase {
  const char* label;
  Scenario scenario;
};

// Builds a scenario from key=value lines, as an alternative to a named one. A bad line is reported
// by EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a value.
Scenario With(const std::string& settings) {
  Scenario scenario;
  std::string error;
  EXPECT_TRUE(ParseScenario(settings, scenario, error)) << error;
  return scenario;
}

// Each scenario here has to end as Done and leave a log behind, since the test stops at one that
// does not.
std::vector<LogCase> LogCases() {
  return {
      {"healthy", ScenarioNamed("")},
      {"values that do not convert: \"?\" rows", ScenarioNamed("bad-values.conf")},
      {"identity cut short: empty info lines", ScenarioNamed("bad-identity.conf")},
      {"no identity: seven empty info lines", ScenarioNamed("no-identity.conf")},
      {"many versions", ScenarioNamed("many-versions.conf")},
      {"monitor stops answering: \"?\" from row 21", ScenarioNamed("stop-after-row.conf")},
      {"reserved model: \"Reserved:14\"", With("model=14\nposition=5\n")},
      {"model and position outside the tables: numbers", With("model=99\nposition=40\n")},
      {"values at the ends of the 32-bit range", With("param.0=-2147483648\nparam.1=2147483647\nparam.8=-1\n")},
  };
}

// The log writer's own logs, for every kind of monitor the simulator plays, read back into the
// record the read-out itself gives.
TEST(ReadoutRecordTest, LogsReadBackAsTheReadoutRecordedThem) {
  for (const LogCase& c : LogCases()) {
    SCOPED_TRACE(c.label);
    TempFolder folder;
    RecordingReadout readout;
    RunSimulatedReadout(c.scenario, folder.Str(), readout);
    // Fatal, because without a finished read-out there is no log file to go on with.
    ASSERT_EQ(readout.Outcome(), ReadoutOutcome::Done);
    const std::string path = folder.Str() + "/" + readout.m_szLogFileName;
    const ReadoutRecord live = RecordOfReadout(readout, "COM1");

    ReadoutRecord fromLog;
    std::string error;
    ASSERT_TRUE(ReadLogFile(path, fromLog, error)) << error;
    // The source is the path here and "COM1" in the live record, so the comparison that follows
    // must not depend on it.
    EXPECT_EQ(fromLog.source, path);
    ExpectSameRecord(fromLog, live);
    EXPECT_TRUE(CompareRecords(live, fromLog).empty());

    // What an editor or a copy does to the file: LF alone, trailing blanks and the blank of
    // the separator lines dropped, no line end at the end, a byte order mark, blank lines after.
    std::string lf = folder.Read(readout.m_szLogFileName);
    std::string edited;
    for (size_t i = 0; i < lf.size(); ++i) {
      if (lf[i] == '\r') continue;
      // Looks one character ahead: a blank goes only if a line end comes next, so the blanks
      // inside labels and between label and value stay.
      if (lf[i] == ' ' && (i + 2 >= lf.size() || lf[i + 1] == '\r' || lf[i + 1] == '\n')) continue;
      edited += lf[i];
    }
    // Four variants: the edited text, the same without its final line feed, the same behind a
    // UTF-8 byte order mark and with two more line feeds, and the untouched log with one extra CR
    // LF.
    for (const std::string& variant :
         {edited, edited.substr(0, edited.size() - 1), "\xEF\xBB\xBF" + edited + "\n\n", lf + "\r\n"}) {
      ReadoutRecord copy;
      ASSERT_TRUE(ParseLog(variant, "copy.txt", copy, error)) << error;
      ExpectSameRecord(copy, live);
    }
  }
}

// The text of a row is kept as the log has it, while the value is worked out from it where the
// form allows. A row showing "?" therefore has a text but no value.
TEST(ReadoutRecordTest, MendedFormsKeepTheirTexts) {
  TempFolder folder;
  RecordingReadout readout;
  Scenario scenario = ScenarioNamed("bad-values.conf");
  // Code 14 is written as "Reserved:14", while position 40 is in no table and is written as the
  // bare number, from which positionCode is read back.
  scenario.modelCode = 14;
  scenario.positionCode = 40;
  RunSimulatedReadout(scenario, folder.Str(), readout);
  ReadoutRecord record;
  std::string error;
  ASSERT_TRUE(ReadLogFile(folder.Str() + "/" + readout.m_szLogFileName, record, error)) << error;
  EXPECT_EQ(record.Type(), "Reserved:14");
  EXPECT_EQ(record.Position(), "40");
  EXPECT_EQ(record.positionCode, 40);
  EXPECT_EQ(record.Serial(), "123456");
  EXPECT_EQ(record.info[kInfoAppl], "1.5");
  EXPECT_EQ(record.rows[0].text, "?");
  EXPECT_EQ(record.rows[0].value, std::nullopt);
  EXPECT_EQ(record.rows[1].value, 12);
  EXPECT_EQ(record.rows[8].text, "0x1F");
  EXPECT_EQ(record.rows[8].value, 0x1F);
  EXPECT_EQ(record.rows[19].value, -3);
  EXPECT_EQ(record.rows[36].label, "");
  EXPECT_EQ(record.rows[39].text, "?");
  EXPECT_EQ(record.rows[43].text, "11 3");
  // The text "11 3" holds the high and the low byte in decimal: 11 * 256 + 3 = 2819 = 0xB03.
  EXPECT_EQ(record.rows[43].value, 0xB03);
  EXPECT_EQ(record.rows[48].value, 0x2F0);
}

// A log this version did not write: a type and a position its tables do not know, other names,
// values in a form it would not have written. All read as text.
TEST(ReadoutRecordTest, LogOfAnotherVersionReadsAsText) {
  std::string log =
      "Orv Monitor Configuration:\n\nType:                Orv Z99 <new>\nName:                Top Left\n"
      "Serial No.:          77\nFPGA Ver.:           2.0\n\n\n\n\nGlobal parameters:\n\n";
  // 49 rows, with the second heading in front of row 16, so 16 rows are global and 33 local. Row 3
  // gets a label and a value of its own; the others keep the known label with the value 1.
  for (int row = 0; row < 49; ++row) {
    if (row == 16) log += "\nLocal parameters:\n\n";
    log += row == 3 ? " 3 Preset Slot:      A\n" : ParameterLabel(row) + " 1\n";
  }
  ReadoutRecord record;
  std::string error;
  ASSERT_TRUE(ParseLog(log, "other.txt", record, error)) << error;
  EXPECT_EQ(record.Type(), "Orv Z99 <new>");
  EXPECT_EQ(record.Position(), "Top Left");
  EXPECT_EQ(record.positionCode, std::nullopt);
  // The three info lines after the FPGA line are empty. An empty info line counts as a value not
  // known, not as a missing line.
  EXPECT_EQ(record.info[kInfoBoot], "");
  EXPECT_EQ(record.rows[3].label, "Preset Slot");
  EXPECT_EQ(record.rows[3].text, "A");
  EXPECT_EQ(record.rows[3].value, std::nullopt);
  EXPECT_EQ(record.rows[8].text, "1");
  EXPECT_EQ(record.rows[8].value, std::nullopt) << "row 8 is written in hex";
}

// Runs the simulator once, on the first call, and keeps the text; the temporary folder is gone
// when the lambda returns. Callers get a copy they may change.
std::string HealthyLog() {
  static const std::string log = [] {
    TempFolder folder;
    RecordingReadout readout;
    RunSimulatedReadout(Scenario(), folder.Str(), readout);
    return folder.Read(readout.m_szLogFileName);
  }();
  return log;
}

// Replaces the first match only. A text that is not found fails the test, because the case would
// otherwise run on an undamaged log; it is then returned unchanged, as replace() would throw at
// npos.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(ReadoutRecordTest, DamagedLogsAreRefusedNamingTheLine) {
  const std::string log = HealthyLog();
  // The offset of the first character of row 40, so the cut falls right behind the line end of row
  // 39.
  const size_t row40 = log.find("40 Calib.");
  struct Case {
    const char* label;
    std::string text;
    std::string message;
  } cases[] = {
      {"empty file", "", "x.txt: empty file, not a log"},
      {"other text", "Dear technician,\r\nhello\r\n",
       "x.txt: line 1, \"Orv Monitor Configuration:\" expected, found \"Dear technician,\""},
      {"binary",
       std::string("\x7F"
                   "ELF\x02\x01\x01\0\0\0",
                   10),
       "x.txt: line 1, \"Orv Monitor Configuration:\" expected, found \"\\x7FELF\\x02\\x01\\x01\\x00\\x00\\x00\""},
      {"cut off in the rows", log.substr(0, row40), "x.txt: line 56, the log ends before row 40"},
      {"cut off after the header", "Orv Monitor Configuration:\r\n\r\n",
       "x.txt: line 3, the log ends before the \"Type:\" line"},
      {"info label wrong", Replaced(log, "BOOT Ver.:", "BOOT Vers:"),
       "x.txt: line 7, \"BOOT Ver.:\" line expected, found \"BOOT Vers:           1.2\""},
      {"row missing", Replaced(log, " 5 Preset Vol 2:     85\r\n", ""),
       "x.txt: line 18, row 5 expected, found \" 6 Preset Vol 3:     80\""},
      {"row without value", Replaced(log, "18 Delay:            12", "18 Delay:"),
       "x.txt: line 34, row 18 has no value: \"18 Delay:\""},
      {"section heading missing", Replaced(log, "Local parameters:", "Local:"),
       "x.txt: line 30, \"Local parameters:\" expected, found \"Local:\""},
      {"text after the last row", log + "PS: new tweeter\r\n",
       "x.txt: line 65, end of the log expected, found \"PS: new tweeter\""},
      {"long line quoted short", std::string(500, 'A'),
       "x.txt: line 1, \"Orv Monitor Configuration:\" expected, found \"" + std::string(60, 'A') + "...\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ReadoutRecord record;
    std::string error;
    EXPECT_FALSE(ParseLog(c.text, "x.txt", record, error));
    EXPECT_EQ(error, c.message);
  }
}

TEST(ReadoutRecordTest, FilesThatCannotBeLogs) {
  TempFolder folder;
  // Starts as a good log, so that its size alone can be the reason for the refusal.
  const std::string big = folder.Str() + "/big.txt";
  {
    std::ofstream out(big, std::ios::binary);
    out << HealthyLog();
    // Seeking to the last position and writing one byte makes the file exactly 104857600 bytes
    // long without writing the bytes between. The stream closes at the end of the block, before
    // the file is read.
    out.seekp(100 * 1024 * 1024 - 1);
    out.put('x');
  }
  ReadoutRecord record;
  std::string error;
  EXPECT_FALSE(ReadLogFile(big, record, error));
  EXPECT_EQ(error, big + ": 104857600 bytes, too large for a log");

  // A log padded with blanks to exactly the size limit is read; one byte more is not.
  for (const size_t size : {kMaxLogFileBytes, kMaxLogFileBytes + 1}) {
    SCOPED_TRACE(size);
    const std::string padded = folder.Str() + "/padded.txt";
    {
      std::ofstream out(padded, std::ios::binary);
      // Log, blanks and the final line feed add up to size, hence the - 1. The limit must be
      // larger than the log itself, or the unsigned subtraction would wrap.
      out << HealthyLog() << std::string(size - HealthyLog().size() - 1, ' ') << '\n';
    }
    const bool fits = size == kMaxLogFileBytes;
    EXPECT_EQ(ReadLogFile(padded, record, error), fits) << error;
    if (!fits) {
      EXPECT_EQ(error, padded + ": " + std::to_string(size) + " bytes, too large for a log");
    }
  }

  EXPECT_FALSE(ReadLogFile(folder.Str() + "/missing.txt", record, error));
  EXPECT_EQ(error, folder.Str() + "/missing.txt: cannot be read (No such file or directory)");

  EXPECT_FALSE(ReadLogFile(folder.Str(), record, error));
  // A folder exists but is no readable file. Only the start of the message is compared, since the
  // system's reason follows it.
  EXPECT_EQ(error.rfind(folder.Str() + ": cannot be read", 0), 0u) << error;
}

TEST(ReadoutRecordTest, DifferencesInLogOrder) {
  ReadoutRecord a;
  ReadoutRecord b;
  std::string error;
  ASSERT_TRUE(ParseLog(HealthyLog(), "a", a, error));
  b = a;
  EXPECT_EQ(DifferenceTableText(CompareRecords(a, b)), "No differences\n");
  EXPECT_FALSE(DifferentMonitors(a, b));

  // Only texts are changed, not the values beside them, and each change must still show: the
  // comparison goes by text. The table lists info lines before rows and shows an empty text as
  // "(none)".
  b.info[kInfoAppl] = "1.6";
  b.info[kInfoTest] = "";
  b.rows[0].text = "90";
  b.rows[43].text = "11 4";
  EXPECT_EQ(DifferenceTableText(CompareRecords(a, b)),
            "APPL Ver.:           1.5 -> 1.6\n"
            "TEST Ver.:           3.0 -> (none)\n"
            " 0 Volume:           100 -> 90\n"
            "43 Calib. Wf Elec 1: 11 3 -> 11 4\n"
            "4 differences\n");
  // Back to equal records, so that the table holds just one change and the singular "1 difference"
  // is seen.
  b = a;
  b.rows[9].text = "0x01";
  EXPECT_EQ(DifferenceTableText(CompareRecords(a, b)), " 9 Mute:             0x00 -> 0x01\n1 difference\n");

  b.info[kInfoSerial] = "654321";
  EXPECT_TRUE(DifferentMonitors(a, b));
  b.info[kInfoSerial] = "";
  EXPECT_FALSE(DifferentMonitors(a, b)) << "an unknown serial is no proof of another monitor";
}

// Takes one path through three states: no file, the log of an earlier read-out, and a file that is
// no log.
TEST(ReadoutRecordTest, ChangesSinceTheLastReadout) {
  TempFolder folder;
  const std::string path = folder.Str() + "/Orv L50 123456.txt";
  ReadoutRecord now;
  std::string error;
  ASSERT_TRUE(ParseLog(HealthyLog(), "now", now, error));

  // A missing file is the normal first read-out: no earlier log, no message and no text.
  ChangesSinceLastReadout none = ChangesSinceLastReadoutOf(path, now);
  EXPECT_FALSE(none.earlierLog);
  EXPECT_EQ(none.notALog, "");
  EXPECT_EQ(ChangesSinceLastReadoutText(none), "");

  {
    std::ofstream out(path, std::ios::binary);
    // The earlier log has volume 80 and the current record 100, so the change must read 80 -> 100,
    // from old to new.
    out << Replaced(HealthyLog(), " 0 Volume:           100", " 0 Volume:           80");
  }
  ChangesSinceLastReadout changed = ChangesSinceLastReadoutOf(path, now);
  EXPECT_TRUE(changed.earlierLog);
  EXPECT_EQ(ChangesSinceLastReadoutText(changed),
            "Changes since the last read-out:\n 0 Volume:           80 -> 100\n1 difference\n");

  {
    std::ofstream out(path, std::ios::binary);
    out << "shopping list\n";
  }
  ChangesSinceLastReadout notALog = ChangesSinceLastReadoutOf(path, now);
  EXPECT_FALSE(notALog.earlierLog);
  // The parser's own message is handed on in notALog, while the text of changes stays empty, so a
  // caller must look at that field to learn of it.
  EXPECT_EQ(notALog.notALog, path + ": line 1, \"Orv Monitor Configuration:\" expected, found \"shopping list\"");
  EXPECT_EQ(ChangesSinceLastReadoutText(notALog), "");
}

}  // namespace
