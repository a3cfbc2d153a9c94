#include "EnsembleSummary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "EnsembleJson.h"
#include "EnsembleRun.h"
#include "ExitStatus.h"
#include "TempFolder.h"

namespace {

// A set of simulated monitors (sim-readout) on COM1, COM2, ..., one settings text each.
class EnsembleSummaryTest : public ::testing::Test {
 protected:
  void Run(const std::vector<std::string>& monitors, const std::vector<std::string>& labels = {},
           std::optional<ApprovedFolder> approved = std::nullopt) {
    EnsembleRunOptions options;
    for (size_t i = 0; i < monitors.size(); ++i)
      options.monitors.push_back({"COM" + std::to_string(i + 1), static_cast<int>(i + 1),
                                  PortAddress::OfDevice(monitors[i]), i < labels.size() ? labels[i] : std::string()});
    options.approved = std::move(approved);
    options.folder = m_folder.Str();
    options.program = SIM_READOUT_PATH;
    options.keepLogHistory = false;
    m_run = std::make_unique<EnsembleRun>(options);
    ASSERT_EQ(0, m_run->Prepare()) << m_run->PrepareError();
    EnsembleProgress none;
    m_run->Run(none);
  }

  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  TempFolder m_folder;
  std::unique_ptr<EnsembleRun> m_run;
};

}  // namespace

// The common set: model names up to 13 characters, positions as the table has them, serial
// numbers of six digits, one of them twice. Each monitor's line, then its log's.
TEST_F(EnsembleSummaryTest, CommonSetFitsEightyColumns) {
  Run({"serial=123456;position=15;model=32", "serial=123456;position=16;model=32", "serial=654321;position=2"});
  const std::string text = EnsembleSummaryText(*m_run, 80);
  for (const std::string& line : Lines(text)) EXPECT_LE(line.size(), 80u) << line;
  EXPECT_EQ(
      "Port  Position  Model         Serial  FPGA BOOT APPL TEST  Read-out\n"
      "COM3  R Front   Orv L50       654321  1.0  1.2  1.5  3.0   done\n"
      "      Log file Orv L50 654321.txt, new\n"
      "COM1  CustMast  Orv C10 Coax  123456  1.0  1.2  1.5  3.0   done\n"
      "      Log file Orv C10 Coax 123456.txt, new\n"
      "COM2  CustSlaR  Orv C10 Coax  123456  1.0  1.2  1.5  3.0   done\n"
      "      Log file Orv C10 Coax 123456 (COM2).txt, new\n"
      "\n"
      "Set checks:\n"
      "no differences\n",
      text);
  // A wide terminal takes one line per monitor.
  const std::vector<std::string> wide = Lines(EnsembleSummaryText(*m_run, 200));
  EXPECT_EQ(
      "COM2  CustSlaR  Orv C10 Coax  123456  1.0   1.2   1.5   3.0   Orv C10 Coax 123456 (COM2).txt  new      done",
      wide[3]);
  EXPECT_EQ("Set checks:", wide[5]);
}

// A finding longer than the width wraps at a word, its further lines indented.
TEST_F(EnsembleSummaryTest, FindingsWrapAtAWord) {
  Run({"serial=101;position=1", "serial=102;position=1", "serial=103;position=1"});
  const std::vector<std::string> lines = Lines(EnsembleSummaryText(*m_run, 60));
  const std::vector<std::string> checks(std::find(lines.begin(), lines.end(), "Set checks:") + 1, lines.end());
  EXPECT_EQ((std::vector<std::string>{"Position L Front claimed by 3 monitors: L Front/COM1 serial",
                                      "  101, L Front/COM2 serial 102, L Front/COM3 serial 103"}),
            checks);
}

// Labels name the monitors in a column of their own and in every finding; the section against
// the approved configuration lists the changed row with both values, the monitor swapped in as
// not approved and the one it replaced as not read. The run counts that as a difference.
TEST_F(EnsembleSummaryTest, LabelsAndTheApprovedConfiguration) {
  TempFolder approvedFolder;
  {
    // The approval: the same set with 102 where 103 is now, and Volume 100 everywhere.
    Run({"serial=101;position=1", "serial=102;position=2"});
    for (const char* name : {"Orv L50 101.txt", "Orv L50 102.txt"})
      std::filesystem::copy_file(m_folder.Path() / name, approvedFolder.Path() / name);
  }
  ApprovedFolder approved;
  std::string error;
  ASSERT_TRUE(LoadApprovedFolder(approvedFolder.Str(), approved, error)) << error;
  Run({"serial=101;position=1;param.0=90", "serial=103;position=2"}, {"Studio A left \xC3\xA9", ""}, approved);
  const std::string text = EnsembleSummaryText(*m_run, 200);
  EXPECT_EQ(
      "Port  Label            Position  Model    Serial  FPGA  BOOT  APPL  TEST  Log file         Changes  Read-out\n"
      "COM1  Studio A left \xC3\xA9  L Front   Orv L50  101     1.0   1.2   1.5   3.0   Orv L50 101.txt  1        "
      "done\n"
      "COM2  -                R Front   Orv L50  103     1.0   1.2   1.5   3.0   Orv L50 103.txt  new      done\n"
      "\n"
      "Set checks:\n"
      "Volume: Studio A left \xC3\xA9 (L Front/COM1) 90, R Front/COM2 100\n"
      "\n"
      "Studio A left \xC3\xA9 (L Front/COM1), changes since the last read-out:\n"
      " 0 Volume:           100 -> 90\n"
      "1 difference\n"
      "\n"
      "Against the approved configuration (" +
          approvedFolder.Str() +
          "):\n"
          "Studio A left \xC3\xA9 (L Front/COM1):\n"
          "                     approved  now\n"
          " 0 Volume:           100       90\n"
          "1 difference\n"
          "R Front/COM2: no approved log of Orv L50 103\n"
          "Approved, not read out: Orv L50 102.txt (R Front)\n",
      text);
  EXPECT_EQ(kExitDifferences, m_run->ExitStatus());
  const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(EnsembleJsonText(*m_run));
  EXPECT_EQ("Studio A left \xC3\xA9", doc["monitors"][0]["label"]);
  EXPECT_TRUE(doc["monitors"][1]["label"].is_null());
  EXPECT_EQ("changed", doc["monitors"][0]["approved"]["state"]);
  EXPECT_EQ((nlohmann::ordered_json{{{"label", " 0 Volume:"}, {"approved", "100"}, {"now", "90"}}}),
            doc["monitors"][0]["approved"]["differences"]);
  EXPECT_EQ("notApproved", doc["monitors"][1]["approved"]["state"]);
  EXPECT_EQ("Orv L50 102.txt", doc["approved"]["notRead"][0]["logFile"]);
  // A label too wide for the column goes on a line of its own; every line fits.
  Run({"serial=101;position=1"}, {"Studio A, left of the console, behind the desk"});
  const std::vector<std::string> narrow = Lines(EnsembleSummaryText(*m_run, 80));
  for (const std::string& line : narrow) EXPECT_LE(line.size(), 80u) << line;
  ASSERT_GE(narrow.size(), 3u);
  EXPECT_EQ("Port  Position  Model    Serial  FPGA BOOT APPL TEST  Read-out", narrow[0]);
  EXPECT_EQ("      Studio A, left of the console, behind the desk", narrow[2]);
}
