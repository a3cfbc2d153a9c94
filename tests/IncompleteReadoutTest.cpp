// A read-out that stored its log without every value: the dialog's lists and log stay as they
// are, and every other output says what is missing and why.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ConfigurationLog.h"
#include "EnsembleJson.h"
#include "EnsembleMonitorTexts.h"
#include "EnsembleRows.h"
#include "EnsembleRun.h"
#include "EnsembleWorker.h"
#include "ExitStatus.h"
#include "History.h"
#include "ReadoutDocument.h"
#include "RecordingReadout.h"
#include "Report.h"
#include "SameRecord.h"
#include "SimulatedReadout.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Runs the simulated monitor `settings` (scenario keys, ';' between them) into `folder`.
ReadoutRecord ReadOut(std::string settings, const std::string& folder, RecordingReadout& readout) {
  for (char& c : settings)
    if (c == ';') c = '\n';
  EXPECT_EQ(ReadOutWithHistory(settings, folder, readout), "") << settings;
  return RecordOfReadout(readout, "COM1");
}

struct MissingCase {
  const char* settings;
  const char* missing;     // MissingValuesText
  const char* incomplete;  // IncompleteText
};

// What is missing, said from the values the read-out kept, for the scenarios that lose some.
TEST(IncompleteReadoutTest, MissingValuesAreToldWithTheirReason) {
  const MissingCase cases[] = {
      {"", "", ""},
      {"stop_after_row=20", "28 of 49 parameter rows have no value (rows 21-48: no answer)", "incomplete (28 rows)"},
      // No number: "zz", an empty reply, "xyz" for a two-byte row; a reply cut at a byte above
      // 0x7F still gives its number.
      {"param.0=zz;param.1=12\\x80 34;param.3=;param.39=xyz",
       "3 of 49 parameter rows have no value (rows 0, 3, 39: no number in the reply)", "incomplete (3 rows)"},
      {"param.5=zz;stop_after_row=46",
       "3 of 49 parameter rows have no value (row 5: no number in the reply; rows 47-48: no answer)",
       "incomplete (3 rows)"},
      {"no_identity=true", "the identity was not read", "incomplete (identity not read)"},
      {"no_identity=true;stop_after_row=47",
       "the identity was not read; 1 of 49 parameter rows have no value (row 48: no answer)",
       "incomplete (identity not read, 1 row)"},
  };
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.settings);
    TempFolder folder;
    RecordingReadout readout;
    const ReadoutRecord record = ReadOut(c.settings, folder.Str(), readout);
    EXPECT_EQ(MissingValuesText(record), c.missing);
    EXPECT_EQ(IncompleteText(record), c.incomplete);
    EXPECT_EQ(record.Complete(), std::string(c.missing).empty());
    // The log holds "?" and no reason: read back, it says which rows, not why.
    ReadoutRecord fromLog;
    std::string error;
    ASSERT_TRUE(ReadLogFile(folder.Str() + "/" + readout.m_szLogFileName, fromLog, error)) << error;
    EXPECT_EQ(fromLog.RowsWithoutValue(), record.RowsWithoutValue());
    EXPECT_EQ(IncompleteText(fromLog), c.incomplete);
  }
}

// A line that fails every write from row 11 until the switch back (a network server that
// reset the connection, then took the next one): the rows are "no answer", as a silent monitor's.
TEST(IncompleteReadoutTest, ALineLostDuringTheRowsGivesRowsWithoutAnswer) {
  class LosingReadout : public RecordingReadout {
   public:
    explicit LosingReadout(VirtualLine& line) : m_line(line) {}
    void OnParameterRow(int row) override {
      RecordingReadout::OnParameterRow(row);
      if (row == 11) m_line.faults.writeFails = true;
    }
    void OnStatus(const ReadoutStatus& status) override {
      if (status.step == "Setting monitor in Application mode") m_line.faults.writeFails = false;
    }

   private:
    VirtualLine& m_line;
  };
  TempFolder folder;
  VirtualClock clock;
  MonitorSimulator monitor;
  VirtualLine line(clock, &monitor);
  line.AddName("COM1");
  VirtualLinkScope scope(clock, line);
  LosingReadout readout(line);
  readout.m_logFolder = folder.Str();
  readout.RunReadout();
  EXPECT_EQ(readout.Outcome(), ReadoutOutcome::Done);
  EXPECT_EQ(MissingValuesText(RecordOfReadout(readout, "COM1")),
            "38 of 49 parameter rows have no value (rows 11-48: no answer)");
}

// The dialog's behaviour: every row still adds its line, the read-out ends as done and stores
// its log; the values keep each reply and why a row has none.
TEST(IncompleteReadoutTest, TheListsStayAsTheDialogShowsThem) {
  TempFolder folder;
  RecordingReadout readout;
  ReadOut("stop_after_row=20;param.3=zz", folder.Str(), readout);
  EXPECT_EQ(readout.Outcome(), ReadoutOutcome::Done);
  EXPECT_EQ(readout.StatusTexts().back(), "Done.\nLog file Orv L50 123456.txt stored");
  ASSERT_EQ(readout.parameters.size(), 54u);
  EXPECT_EQ(readout.parameters[5], " 3 Preset:           ?");
  EXPECT_EQ(readout.parameters[53], "48 Calib. Wf Driver: ?");
  const ReadoutValues& values = readout.values;
  EXPECT_EQ(values.rows[3].reply, "zz");
  EXPECT_EQ(values.rows[3].reason, NoValueReason::NoNumber);
  EXPECT_EQ(values.rows[20].value, 0);
  EXPECT_EQ(values.rows[21].reply, "");
  EXPECT_EQ(values.rows[21].reason, NoValueReason::NoAnswer);
  EXPECT_FALSE(values.rows[21].value.has_value());
}

// JSON: a row without a value is null with its reason; the document says whether it is
// complete; read back, it gives the record of the read-out itself, reasons and all.
TEST(IncompleteReadoutTest, JsonGivesReasonsAndCompleteness) {
  for (const char* settings : {"", "stop_after_row=20;param.3=zz", "no_identity=true"}) {
    SCOPED_TRACE(settings);
    TempFolder folder;
    RecordingReadout readout;
    const ReadoutRecord record = ReadOut(settings, folder.Str(), readout);
    const std::string text = ReadoutJson(readout, readout.StatusTexts().back());
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(json.at("complete"), record.Complete());
    const auto& rows = json.at("parameters");
    ASSERT_EQ(rows.size(), 49u);
    for (int row = 0; row < kParameterCount; ++row) {
      const auto& r = rows[static_cast<size_t>(row)];
      const auto& noValue = record.rows[static_cast<size_t>(row)].noValue;
      EXPECT_EQ(r.at("value").is_null(), noValue.has_value()) << row;
      if (noValue) {
        EXPECT_EQ(r.at("reason"), NoValueReasonKey(*noValue)) << row;
      } else {
        EXPECT_FALSE(r.contains("reason")) << row;
      }
    }
    ReadoutDocument document;
    ASSERT_TRUE(ParseReadoutDocument(text, document)) << text;
    const ReadoutRecord back = RecordOfDocument(document, "COM1");
    ExpectSameRecord(back, record);
    for (int row = 0; row < kParameterCount; ++row)
      EXPECT_EQ(back.rows[static_cast<size_t>(row)].noValue, record.rows[static_cast<size_t>(row)].noValue) << row;
  }
  EXPECT_NE(ReadoutJson(RecordingReadout(), "").find("\"complete\": false"), std::string::npos)
      << "a read-out that stored no log is not complete";
  ReadoutDocument document;
  EXPECT_FALSE(ParseReadoutDocument(
      "{\"port\": \"COM1\", \"status\": \"\", \"logFile\": null, \"complete\": false, \"info\": [\"\", \"\", \"\", "
      "\"\", \"\", \"\", \"\"], \"identity\": null, \"parameters\": [{\"number\": 0, \"name\": \"Volume\", "
      "\"section\": \"Global\", \"value\": null, \"reason\": \"tired\"}], \"changesSinceLastReadout\": null}",
      document))
      << "an unknown reason";
}

// compare and the changes since: a row without a value on one side is listed apart as "no
// value" and is no difference.
TEST(IncompleteReadoutTest, ARowWithoutValueIsNoDifference) {
  TempFolder folder;
  RecordingReadout first;
  const ReadoutRecord before = ReadOut("param.0=12;param.1=3", folder.Str(), first);
  RecordingReadout second;
  const ReadoutRecord after = ReadOut("param.0=12;param.1=4;stop_after_row=46", folder.Str(), second);
  const std::vector<RecordDifference> differences = CompareRecords(before, after);
  ASSERT_EQ(differences.size(), 1u);
  EXPECT_EQ(differences[0].label, " 1 Setup:");
  const std::vector<RecordDifference> noValue = RowsWithoutValueIn(before, after);
  EXPECT_EQ(DifferenceTableText(differences, noValue),
            " 1 Setup:            3 -> 4\n"
            "1 difference\n"
            "Not compared, no value on one side:\n"
            "47 Calib. Tw Driver: 3  5 -> no value\n"
            "48 Calib. Wf Driver: 2  240 -> no value\n");
  EXPECT_EQ(ShortDifferenceText(noValue[0]), "Calib. Tw Driver 3  5 -> no value");
  // The same from the log it replaced, as the console shows it after the rows.
  EXPECT_EQ(ChangesSinceLastReadoutText(
                ChangesSinceLastReadoutOf(folder.Str() + "/Orv L50 123456.txt", RecordOfReadout(first, "COM1"))),
            "Changes since the last read-out:\n"
            " 1 Setup:            4 -> 3\n"
            "1 difference\n"
            "Not compared, no value on one side:\n"
            "47 Calib. Tw Driver: no value -> 3  5\n"
            "48 Calib. Wf Driver: no value -> 2  240\n");
  EXPECT_TRUE(CompareRecords(after, after).empty());
}

// Every monitor whose identity was not read stores "Unidentified 0.txt": two of them are no
// one monitor's past.
TEST(IncompleteReadoutTest, UnidentifiedLogsAreNotComparedWithEachOther) {
  TempFolder folder;
  RecordingReadout first;
  const ReadoutRecord one = ReadOut("no_identity=true;param.0=12", folder.Str(), first);
  EXPECT_STREQ(first.m_szLogFileName, "Unidentified 0.txt");
  RecordingReadout second;
  const ReadoutRecord other = ReadOut("no_identity=true;param.0=90", folder.Str(), second);
  const ChangesSinceLastReadout changes = ChangesSinceLastReadoutOf(folder.Str() + "/Unidentified 0.txt", other);
  EXPECT_TRUE(changes.notCompared);
  EXPECT_FALSE(changes.earlierLog);
  EXPECT_EQ(ChangesSinceLastReadoutText(changes), "");
  EXPECT_EQ(ChangesColumnText(changes, true), "not compared");
  EXPECT_FALSE(PreviousReadoutOf(folder.Str(), "Unidentified 0.txt", other).found);

  const MonitorHistory history = HistoryOf(folder.Str(), "Unidentified 0.txt");
  ASSERT_EQ(history.files.size(), 2u) << "the first log was kept in history";
  std::vector<bool> notCompared;
  WalkHistory(
      history,
      [&](const HistoryStep& step) {
        notCompared.push_back(step.notCompared);
        EXPECT_TRUE(step.differences.empty());
      },
      [](const std::string& error) { ADD_FAILURE() << error; });
  EXPECT_EQ(notCompared, (std::vector<bool>{false, true}));
}

EnsembleRunOptions TwoMonitors(const std::string& folder, const std::string& first, const std::string& second) {
  EnsembleRunOptions options;
  options.monitors.push_back({"COM1", 1, DeviceAt(first)});
  options.monitors.push_back({"COM2", 2, DeviceAt(second)});
  options.folder = folder;
  options.program = SIM_READOUT_PATH;
  options.keepLogHistory = false;
  return options;
}

// A set never calls such a member done: its ending, its last status, the findings, the JSON,
// the report and the window's row all say what is missing, and the set exits 7 where nothing
// worse happened.
TEST(IncompleteReadoutTest, ASetNamesItsIncompleteMember) {
  TempFolder folder;
  EnsembleRun run(TwoMonitors(folder.Str(), "serial=1;position=1;stop_after_row=20", "serial=2;position=2"));
  ASSERT_EQ(kExitDone, run.Prepare()) << run.PrepareError();
  EnsembleProgress progress;
  run.Run(progress);
  const EnsembleMemberOutcome& outcome = run.Outcomes()[0];
  EXPECT_EQ(outcome.exitStatus, kExitIncomplete);
  EXPECT_EQ(outcome.ending, "incomplete (28 rows)");
  EXPECT_EQ(outcome.status, "Incomplete (28 rows).\nLog file Orv L50 1.txt stored");
  EXPECT_EQ(outcome.logFile, "Orv L50 1.txt");
  EXPECT_TRUE(folder.Exists("Orv L50 1.txt"));
  EXPECT_EQ(run.Outcomes()[1].ending, "done");
  EXPECT_EQ(run.ExitStatus(), kExitIncomplete);

  ASSERT_EQ(run.Findings().size(), 1u) << "the rows without value are no difference of the global rows";
  EXPECT_EQ(run.Findings()[0].kind, FindingKind::Incomplete);
  EXPECT_EQ(run.Findings()[0].text,
            "L Front/COM1 incomplete: 28 of 49 parameter rows have no value (rows 21-48: no answer)");

  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(EnsembleJsonText(run));
  const auto& member = json.at("monitors")[0];
  EXPECT_EQ(member.at("ended"), "incomplete (28 rows)");
  EXPECT_EQ(member.at("status"), "Incomplete (28 rows).\nLog file Orv L50 1.txt stored");
  EXPECT_EQ(member.at("exitStatus"), kExitIncomplete);
  EXPECT_EQ(member.at("complete"), false);
  EXPECT_EQ(member.at("parameters")[21].at("reason"), "noAnswer");
  EXPECT_EQ(json.at("monitors")[1].at("complete"), true);
  EXPECT_EQ(json.at("findings")[0].at("kind"), "incomplete");

  const std::string report = folder.Str() + "/set.html";
  std::string error;
  ASSERT_TRUE(run.WriteReport(report, error)) << error;
  const std::string html = folder.Read("set.html");
  EXPECT_NE(html.find("<td class=\"novalue\" title=\"no answer\">?</td>"), std::string::npos);
  EXPECT_NE(html.find("L Front/COM1 incomplete: 28 of 49"), std::string::npos);

  EnsembleRows rows;
  rows.SetPorts({});
  rows.CheckStored("COM1;COM2");
  rows.Start();
  rows.OnEnded(0, RowResultOf(outcome, folder.Str()));
  rows.OnEnded(1, RowResultOf(run.Outcomes()[1], folder.Str()));
  rows.Finish();
  EXPECT_EQ(rows.Rows()[0].phase, RowPhase::Incomplete);
  EXPECT_EQ(rows.StateText(0), "incomplete (28 rows)");
  EXPECT_EQ(rows.StatusLine(41000), "1 of 2 monitors read, 1 incomplete, in 0:41");
  EXPECT_NE(rows.DetailsText(0).find("Incomplete: 28 of 49 parameter rows have no value (rows 21-48: no answer)\n"),
            std::string::npos)
      << rows.DetailsText(0);
}

// A monitor whose identity was not read is incomplete as well; a failure still outranks it.
TEST(IncompleteReadoutTest, ASetWithAnUnidentifiedMemberAndAFailure) {
  TempFolder folder;
  EnsembleRun run(TwoMonitors(folder.Str(), "no_identity=true", "probe_reply=t"));
  ASSERT_EQ(kExitDone, run.Prepare()) << run.PrepareError();
  EnsembleProgress progress;
  run.Run(progress);
  EXPECT_EQ(run.Outcomes()[0].ending, "incomplete (identity not read)");
  EXPECT_EQ(run.Outcomes()[0].logFile, "Unidentified 0.txt");
  EXPECT_EQ(run.Outcomes()[0].changes.notCompared, true);
  EXPECT_EQ(run.Outcomes()[1].exitStatus, kExitParameters);
  EXPECT_EQ(run.ExitStatus(), kExitParameters);
}

}  // namespace
