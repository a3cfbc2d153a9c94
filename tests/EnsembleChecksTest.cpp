#include "EnsembleChecks.h"

#include <gtest/gtest.h>

#include "RecordingReadout.h"
#include "Report.h"
#include "SimulatedReadout.h"
#include "TempFolder.h"

namespace {

// The record of a simulated monitor's read-out: the one a set read-out gets from each port.
ReadoutRecord Monitor(uint32_t serial, uint8_t position, const std::string& settings = "") {
  Scenario scenario;
  std::string error;
  EXPECT_TRUE(ParseScenario(settings, scenario, error)) << error;
  scenario.serialNumber = serial;
  scenario.positionCode = position;
  TempFolder folder;
  RecordingReadout readout;
  RunSimulatedReadout(scenario, folder.Str(), readout);
  return RecordOfReadout(readout, "COM1");
}

TEST(EnsembleChecksTest, AgreeingSetHasNoDifferences) {
  const std::vector<EnsembleMember> set = {{"L Front/COM1", Monitor(1, 1)}, {"R Front/COM2", Monitor(2, 2)}};
  EXPECT_TRUE(CheckSet(set).empty());
  EXPECT_EQ(EnsembleChecksText(CheckSet(set)), "no differences\n");
  EXPECT_EQ(EnsembleChecksText(CheckSet({})), "no differences\n");
  EXPECT_EQ(EnsembleChecksText(CheckSet({set[0]})), "no differences\n");
}

TEST(EnsembleChecksTest, FindingsNameEveryMonitorWithItsValue) {
  ReadoutRecord notRead = Monitor(5, 5, "param.0=70\n");
  notRead.parametersRead = false;  // its rows take no part in the global checks
  for (auto& row : notRead.rows) row = ReadoutRow{};
  const std::vector<EnsembleMember> set = {
      {"L Front/COM1", Monitor(1, 1)},
      {"R Front/COM2", Monitor(2, 2, "param.0=90\nversions=0:1.0,1:1.2,2:3.0,3:1.6\n")},
      {"Center/COM3", Monitor(3, 3, "param.9=zz\nmodel=20\nversions=0:1.1\n")},
      {"L Front/COM4", Monitor(4, 1)},
      {"L Sur/COM5", notRead},
      {"No task/COM6", Monitor(6, 0)},
      {"No task/COM7", Monitor(7, 0)},
      {"Center/COM8", Monitor(8, 3, "model=20\nversions=0:1.1,3:2.0\n")},
  };
  const std::vector<EnsembleFinding> findings = CheckSet(set);
  std::string texts;
  for (const EnsembleFinding& f : findings) texts += f.text + "\n";
  EXPECT_EQ(texts,
            "Volume: L Front/COM1 100, R Front/COM2 90, Center/COM3 100, L Front/COM4 100, No task/COM6 100, "
            "No task/COM7 100, Center/COM8 100\n"
            "Position L Front claimed by 2 monitors: L Front/COM1 serial 1, L Front/COM4 serial 4\n"
            "Position Center claimed by 2 monitors: Center/COM3 serial 3, Center/COM8 serial 8\n"
            "Orv L50 firmware, APPL Ver.: L Front/COM1 1.5, R Front/COM2 1.6, L Front/COM4 1.5, L Sur/COM5 1.5, "
            "No task/COM6 1.5, No task/COM7 1.5\n"
            "Orv L40 firmware, APPL Ver.: Center/COM3 (none), Center/COM8 2.0\n"
            // Its row without a value is no difference of the global rows; it is named here.
            "Center/COM3 incomplete: 1 of 49 parameter rows have no value (row 9: no number in the reply)\n");

  ASSERT_EQ(findings.size(), 6u);
  EXPECT_EQ(findings[0].kind, FindingKind::GlobalParameter);
  EXPECT_EQ(findings[0].row, 0);
  EXPECT_EQ(findings[0].subject, "Volume");
  EXPECT_EQ(findings[1].kind, FindingKind::SharedPosition);
  EXPECT_EQ(findings[1].subject, "L Front");
  EXPECT_EQ(findings[0].odd, (std::vector<size_t>{1})) << "most have 100";
  EXPECT_EQ(findings[1].members, (std::vector<size_t>{0, 3}));
  EXPECT_EQ(findings[1].odd, findings[1].members);
  EXPECT_EQ(findings[4].kind, FindingKind::Firmware);
  EXPECT_EQ(findings[4].subject, "Orv L40");
  EXPECT_EQ(findings[4].members, (std::vector<size_t>{2, 7}));
  EXPECT_EQ(findings[4].odd, findings[4].members) << "one against one: no majority";
  EXPECT_EQ(findings[5].kind, FindingKind::Incomplete);
  EXPECT_EQ(findings[5].odd, (std::vector<size_t>{2}));
}

// Over a large set a finding names the monitors that stand out with their values, then the
// rest as one group; the full text keeps every value. Where no value has a strict majority, or
// too few monitors are compared, every monitor is named.
TEST(EnsembleChecksTest, SummaryOfALargeSetGroupsTheRest) {
  std::vector<EnsembleMember> set;
  for (uint8_t i = 1; i <= 17; ++i) {
    const std::string settings = i == 5   ? "param.0=90\n"
                                 : i == 9 ? "param.0=80\nversions=0:1.0,1:1.2,2:3.0,3:1.6\n"
                                          : "";
    set.push_back({"M" + std::to_string(i), Monitor(i, i, settings)});
  }
  std::vector<EnsembleFinding> findings = CheckSet(set);
  ASSERT_EQ(2u, findings.size());
  EXPECT_EQ("Volume: M5 90, M9 80; the other 15: 100", findings[0].summary);
  EXPECT_EQ(0u, findings[0].text.find("Volume: M1 100, M2 100, M3 100, M4 100, M5 90, M6 100,"));
  EXPECT_EQ(17u, findings[0].members.size());
  EXPECT_EQ("Orv L50 firmware, APPL Ver.: M9 1.6; the other 16: 1.5", findings[1].summary);
  EXPECT_EQ(EnsembleChecksText(findings), findings[0].summary + "\n" + findings[1].summary + "\n");
  // The report page shows the summary too.
  std::vector<ReportMonitor> monitors;
  monitors.reserve(set.size());
  for (const EnsembleMember& m : set) {
    ReportMonitor monitor;
    monitor.member = m;
    monitors.push_back(monitor);
  }
  const std::string page = BuildReport(monitors, "made now");
  EXPECT_NE(std::string::npos, page.find("<li>Volume: M5 90, M9 80; the other 15: 100</li>"));
  EXPECT_EQ(std::string::npos, page.find(findings[0].text));

  // Five monitors, two values against one pair: no strict majority, all named.
  const std::vector<EnsembleMember> split = {{"A", Monitor(1, 1, "param.0=1\n")},
                                             {"B", Monitor(2, 2, "param.0=1\n")},
                                             {"C", Monitor(3, 3, "param.0=2\n")},
                                             {"D", Monitor(4, 4, "param.0=2\n")},
                                             {"E", Monitor(5, 5, "param.0=3\n")}};
  findings = CheckSet(split);
  ASSERT_EQ(1u, findings.size());
  EXPECT_EQ("Volume: A 1, B 1, C 2, D 2, E 3", findings[0].summary);
  // Four monitors, one odd: few enough to name each.
  findings = CheckSet({split[0], split[1], {"C", Monitor(3, 3, "param.0=1\n")}, split[4]});
  ASSERT_EQ(1u, findings.size());
  EXPECT_EQ("Volume: A 1, B 1, C 1, E 3", findings[0].summary);
  // Five: the smallest set whose summary groups.
  findings = CheckSet(
      {split[0], split[1], {"C", Monitor(3, 3, "param.0=1\n")}, {"D", Monitor(4, 4, "param.0=1\n")}, split[4]});
  ASSERT_EQ(1u, findings.size());
  EXPECT_EQ("Volume: E 3; the other 4: 1", findings[0].summary);
}

// The smallest set that has anything to compare: a stereo pair. Each version line is compared
// within a model, the first (FPGA) and the last (TEST) as well.
TEST(EnsembleChecksTest, APairIsComparedOnEveryRowAndVersionLine) {
  const struct {
    const char* label;
    const char* right;  // the right monitor's settings; the left one is a healthy L50
    const char* finding;
  } cases[] = {
      {"a global row", "param.0=90\n", "Volume: L Front/COM1 100, R Front/COM2 90\n"},
      {"the last global row", "param.15=0x2\n", "Parameter Lock: L Front/COM1 0x01, R Front/COM2 0x02\n"},
      {"a local row takes no part", "param.16=0x2\nparam.48=1\n", "no differences\n"},
      {"FPGA version", "versions=0:1.1,1:1.2,2:3.0,3:1.5\n",
       "Orv L50 firmware, FPGA Ver.: L Front/COM1 1.0, R Front/COM2 1.1\n"},
      {"BOOT version", "versions=0:1.0,1:1.3,2:3.0,3:1.5\n",
       "Orv L50 firmware, BOOT Ver.: L Front/COM1 1.2, R Front/COM2 1.3\n"},
      {"APPL version", "versions=0:1.0,1:1.2,2:3.0,3:1.6\n",
       "Orv L50 firmware, APPL Ver.: L Front/COM1 1.5, R Front/COM2 1.6\n"},
      {"TEST version", "versions=0:1.0,1:1.2,2:3.1,3:1.5\n",
       "Orv L50 firmware, TEST Ver.: L Front/COM1 3.0, R Front/COM2 3.1\n"},
      {"versions of two models are not compared", "model=20\nversions=0:2.0,1:2.0,2:2.0,3:2.0\n", "no differences\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<EnsembleMember> pair = {{"L Front/COM1", Monitor(1, 1)},
                                              {"R Front/COM2", Monitor(2, 2, c.right)}};
    EXPECT_EQ(EnsembleChecksText(CheckSet(pair)), c.finding);
  }
}

// From logs a monitor is named by position and serial; the serial is then not repeated.
TEST(EnsembleChecksTest, LabelsThatNameTheSerial) {
  const std::vector<EnsembleMember> set = {{"L Front #11", Monitor(11, 1)}, {"L Front #12", Monitor(12, 1)}};
  EXPECT_EQ(EnsembleChecksText(CheckSet(set)), "Position L Front claimed by 2 monitors: L Front #11, L Front #12\n");
  // A label that is the serial alone names it too.
  const std::vector<EnsembleMember> bare = {{"11", Monitor(11, 1)}, {"12", Monitor(12, 1)}};
  EXPECT_EQ(EnsembleChecksText(CheckSet(bare)), "Position L Front claimed by 2 monitors: 11, 12\n");
}

}  // namespace
