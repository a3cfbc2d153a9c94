#include "EnsembleSummary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EnsembleRun.h"
#include "TempFolder.h"

namespace {

// A set of simulated monitors (sim-readout) on COM1, COM2, ..., one settings text each.
class EnsembleSummaryTest : public ::testing::Test {
 protected:
  void Run(const std::vector<std::string>& monitors) {
    EnsembleRunOptions options;
    for (size_t i = 0; i < monitors.size(); ++i)
      options.monitors.push_back(
          {"COM" + std::to_string(i + 1), static_cast<int>(i + 1), PortAddress::OfDevice(monitors[i])});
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
