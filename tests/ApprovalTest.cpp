/*
 * Takes simulated monitors through the whole approval cycle: a read-out writes a log, the log is
 * approved into a second folder, that folder is loaded, and records parsed from later logs are
 * compared with it. The fixture's helpers work through files on disk, so storing and parsing logs
 * is exercised along with the comparison. Approvals must be in place before the approved folder is
 * loaded. The one test without the fixture fills in a drift by hand and checks only how its
 * unknown rows are worded.
 */
#include "Approval.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "ConfigurationLog.h"
#include "History.h"
#include "ParameterFormat.h"
#include "RecordingReadout.h"
#include "SimulatedReadout.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Logs of simulated monitors, as read-outs store them.
class ApprovalTest : public ::testing::Test {
 protected:
  // Reads out the simulated monitor `settings` (scenario keys, ';' between) into `folder`; the
  // path of its log.
  std::string ReadOut(const TempFolder& into, std::string settings) {
    // Scenario text holds one key=value per line, so "serial=4102;position=2" becomes two lines.
    // No value passed here can therefore contain a ';'. The parameter is a copy, so the caller's
    // string stays as it was.
    for (char& c : settings)
      if (c == ';') c = '\n';
    RecordingReadout readout;
    // EXPECT rather than ASSERT, here and in the helpers below: a fatal assertion returns without
    // a value, which a function with a result cannot do. After a failure the test goes on with
    // whatever was filled in.
    EXPECT_EQ(ReadOutWithHistory(settings, into.Str(), readout), "");
    return (into.Path() / readout.m_szLogFileName).string();
  }
  ReadoutRecord Record(const std::string& path) {
    ReadoutRecord record;
    std::string error;
    EXPECT_TRUE(ReadLogFile(path, record, error)) << error;
    return record;
  }
  ApprovedFolder Load() {
    ApprovedFolder folder;
    std::string error;
    EXPECT_TRUE(LoadApprovedFolder(approved.Str(), folder, error)) << error;
    return folder;
  }

  // GoogleTest builds a new fixture object for each test, so both folders start afresh and the
  // same serial can be reused across tests.
  TempFolder logs;
  TempFolder approved;
};

TEST_F(ApprovalTest, ApproveThenAuditFindsChangesSwapsAndMonitorsNotRead) {
  const std::string a = ReadOut(logs, "serial=4101");
  const std::string b = ReadOut(logs, "serial=4102;position=2");
  std::vector<std::string> selected;
  std::vector<std::string> problems;
  ASSERT_TRUE(LogsToApprove(logs.Str(), {}, selected, problems));
  // Fatal, because results[0] is read below and means nothing unless both logs were selected.
  ASSERT_EQ(selected.size(), 2u);
  std::vector<ApprovalResult> results;
  ASSERT_TRUE(ApproveLogs(selected, approved.Str(), results));
  EXPECT_EQ(results[0].kind, ApprovalResult::Kind::New);
  EXPECT_TRUE(approved.Exists("Orv L50 4101.txt"));

  // The same monitors with the same values: nothing differs.
  ApprovedFolder folder = Load();
  ReadoutRecord ra = Record(a);
  ReadoutRecord rb = Record(b);
  EXPECT_FALSE(AuditAgainstApproved(folder, {&ra, &rb}).Differs());

  // 4101's Volume changed, 4102 swapped for 4999: one row; one not approved, one not read.
  const std::string changed = ReadOut(logs, "serial=4101;param.0=90");
  const std::string swapped = ReadOut(logs, "serial=4999;position=2");
  ra = Record(changed);
  rb = Record(swapped);
  // Drifts come in the order of the records passed, so drifts[0] belongs to ra and drifts[1] to
  // rb; DriftText below needs the matching record.
  const ApprovalAudit audit = AuditAgainstApproved(folder, {&ra, &rb});
  EXPECT_TRUE(audit.Differs());
  ASSERT_EQ(audit.drifts.size(), 2u);
  EXPECT_EQ(audit.drifts[0].state, ApprovalDrift::State::Changed);
  ASSERT_EQ(audit.drifts[0].differences.size(), 1u);
  EXPECT_EQ(audit.drifts[0].differences[0].label, " 0 Volume:");
  EXPECT_EQ(audit.drifts[0].differences[0].oldText, "100");
  EXPECT_EQ(audit.drifts[0].differences[0].newText, "90");
  EXPECT_EQ(DriftText(audit.drifts[0], ra),
            "                     approved  now\n"
            " 0 Volume:           100       90\n"
            "1 difference\n");
  EXPECT_EQ(audit.drifts[1].state, ApprovalDrift::State::NotApproved);
  EXPECT_EQ(DriftText(audit.drifts[1], rb), "no approved log of Orv L50 4999\n");
  ASSERT_EQ(audit.notRead.size(), 1u);
  // notRead holds indexes into folder.logs, not names. With 4101 and 4102 approved and 4101 and
  // 4999 read, 4102 is the one left over.
  EXPECT_EQ(folder.logs[audit.notRead[0]].fileName, "Orv L50 4102.txt");
  // A single read-out lists no monitors not read.
  EXPECT_TRUE(AuditAgainstApproved(folder, {&rb}, false).notRead.empty());

  // Approving 4101 again replaces its approval and keeps the one replaced in history.
  std::vector<std::string> again;
  ASSERT_TRUE(LogsToApprove(logs.Str(), {"4101"}, again, problems));
  // Counted before approving, while the approved log still has Volume 100 and the new one 90. Once
  // they are equal the same call gives 0, as checked at the end.
  EXPECT_EQ(ApprovalsReplaced(approved.Str(), again), 1u);
  results.clear();
  ASSERT_TRUE(ApproveLogs(again, approved.Str(), results));
  EXPECT_EQ(results[0].kind, ApprovalResult::Kind::Replaced);
  EXPECT_EQ(HistoryOf(approved.Str(), "Orv L50 4101.txt").files.size(), 2u);  // kept one, present one
  // Emptied so that results[0] cannot be the entry of the earlier call.
  results.clear();
  ASSERT_TRUE(ApproveLogs(again, approved.Str(), results));
  EXPECT_EQ(results[0].kind, ApprovalResult::Kind::Unchanged);
  EXPECT_EQ(ApprovalsReplaced(approved.Str(), again), 0u);
}

TEST_F(ApprovalTest, RowsWithoutValueAreUnknownNotChanges) {
  // Read straight into the approved folder, so this log serves as the approval without
  // ApproveLogs. Row 18 lacks a value on the approved side and row 19 on the new side; a gap on
  // either side makes the row unknown.
  const std::string was = ReadOut(approved, "serial=7;param.18=?");
  const std::string now = ReadOut(logs, "serial=7;param.19=?");
  (void)was;
  const ApprovedFolder folder = Load();
  const ReadoutRecord record = Record(now);
  const ApprovalDrift drift = DriftOfRecord(folder, record);
  EXPECT_EQ(drift.state, ApprovalDrift::State::Same);
  EXPECT_TRUE(drift.differences.empty());
  EXPECT_EQ(drift.unknown, (std::vector<std::string>{"18 Delay", "19 Calib. Vol."}));
  EXPECT_EQ(drift.unknownRows, (std::vector<int>{18, 19}));
  EXPECT_EQ(UnknownText(drift), "18 Delay, 19 Calib. Vol.");
}

// A monitor that stopped answering leaves many rows unknown: they are named as ranges, so the
// line stays readable; a few are named by their labels.
TEST(ApprovalUnknownTest, UnknownRowsAreNamedOrGivenAsRanges) {
  struct Case {
    const char* name;
    std::vector<std::string> info;
    std::vector<int> rows;
    bool rowsNotRead;
    std::string text;
  };
  // Three rows are still named and six are given as ranges; the cases do not pin the limit
  // between. In the ranges, 21, 22, 23, 24 join as "21-24" while 0 and 48 stand alone, and entries
  // that are not parameter rows keep their names in front.
  const std::vector<Case> cases = {
      {"nothing unknown", {}, {}, false, ""},
      {"three rows by name", {}, {0, 18, 19}, false, "0 Volume, 18 Delay, 19 Calib. Vol."},
      {"more rows as ranges", {"APPL Ver."}, {0, 21, 22, 23, 24, 48}, false, "APPL Ver., rows 0, 21-24, 48"},
      {"rows not read", {"APPL Ver."}, {}, true, "APPL Ver., every parameter row (not read)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApprovalDrift drift;
    drift.unknown = c.info;
    for (int row : c.rows) {
      std::string label = ParameterLabel(row);  // " 0 Volume:" as "0 Volume"
      label = label.substr(label.find_first_not_of(' '));
      drift.unknown.push_back(label.substr(0, label.size() - 1));
    }
    // The same rows as numbers: unknown must end with one label for each of them, in the same
    // order, after the other entries.
    drift.unknownRows = c.rows;
    drift.rowsNotRead = c.rowsNotRead;
    EXPECT_EQ(UnknownText(drift), c.text);
  }
}

TEST_F(ApprovalTest, UnusableApprovalsAreNamedAndMissingFoldersRefused) {
  const std::string now = ReadOut(logs, "serial=55");
  // The temporary stream closes at the end of the statement, so the text is on disk before Load
  // reads the folder.
  std::ofstream(approved.Path() / "Orv L50 55.txt") << "not a log\n";
  std::ofstream(approved.Path() / "notes.md") << "not an approval at all\n";
  const ApprovedFolder folder = Load();
  // Only the .txt file is reported; notes.md is passed over without a complaint.
  ASSERT_EQ(folder.unusable.size(), 1u);
  EXPECT_EQ(folder.unusable[0].fileName, "Orv L50 55.txt");
  const ReadoutRecord record = Record(now);
  const ApprovalDrift drift = DriftOfRecord(folder, record);
  // Distinct from NotApproved: an approval for serial 55 is there by name but cannot be read. It
  // still counts as a finding.
  EXPECT_EQ(drift.state, ApprovalDrift::State::Unusable);
  EXPECT_TRUE(drift.Counts());

  ApprovedFolder none;
  std::string error;
  const std::string missing = (approved.Path() / "nowhere").string();
  EXPECT_FALSE(LoadApprovedFolder(missing, none, error));
  EXPECT_EQ(error, "approved folder " + missing + ": not there");

  // A file that is not a log is not approved.
  std::vector<std::string> selected;
  std::vector<std::string> problems;
  // One request is a path and the other a serial. Each fails on its own and adds its own problem,
  // in the order asked, so the first failure does not hide the second.
  EXPECT_FALSE(LogsToApprove(logs.Str(), {(approved.Path() / "Orv L50 55.txt").string(), "999"}, selected, problems));
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[1], logs.Str() + ": no log of serial 999");
}

}  // namespace
