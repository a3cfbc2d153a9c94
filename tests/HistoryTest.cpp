#include "ConfigurationLog.h"
#include "History.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingReadout.h"
#include "SimulatedReadout.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::time_t kDay = 86400;
constexpr std::time_t kStart = 1796083200;  // 2026-12-01T00:00:00Z

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A folder that simulated read-outs filled over days of virtual time: each read-out stores its
// log with history, and the log is dated as if stored on its day.
class HistoryTest : public ::testing::Test {
 protected:
  // Reads out the simulated monitor `settings` (scenario keys) and dates its log `day` days in.
  std::string ReadOut(std::string settings, int day) {
    for (char& c : settings)
      if (c == ';') c = '\n';
    RecordingReadout readout;
    EXPECT_EQ(ReadOutWithHistory(settings, folder.Str(), readout), "");
    SetModified(folder.Path() / readout.m_szLogFileName, kStart + day * kDay);
    return readout.m_szLogFileName;
  }

  // The walk as lines: "<seconds after kStart> <what changed>", "(present)" on the present log's.
  std::vector<std::string> Walk(const std::string& logName, std::vector<std::string>* passedOver = nullptr) {
    std::vector<std::string> lines;
    const MonitorHistory history = HistoryOf(folder.Str(), logName);
    if (passedOver != nullptr) *passedOver = history.passedOver;
    WalkHistory(
        history,
        [&](const HistoryStep& step) {
          std::string line = std::to_string((step.file.utcSeconds - kStart) / kDay) + " ";
          if (step.first) line += "first read-out";
          if (!step.first && step.differences.empty()) line += "no changes";
          for (size_t i = 0; i < step.differences.size(); ++i)
            line += (i > 0 ? "; " : "") + ShortDifferenceText(step.differences[i]);
          if (step.file.present) line += " (present)";
          lines.push_back(line);
        },
        [&](const std::string& message) {
          if (passedOver != nullptr) passedOver->push_back(message);
        });
    return lines;
  }

  fs::path Kept(const std::string& logName, const std::string& name) const {
    return folder.Path() / "history" / logName.substr(0, logName.size() - 4) / name;
  }

  TempFolder folder;
};

TEST_F(HistoryTest, ReadoutsOldestFirstWithWhatChanged) {
  const std::string log = ReadOut("serial=1001", 0);
  ReadOut("serial=1001;param.0=90", 1);
  ReadOut("serial=1001;param.0=90", 2);
  ReadOut("serial=1001;param.0=80;param.3=7;versions=0:1.0,1:1.2,2:3.1,3:1.5", 3);
  ReadOut("serial=1001;param.0=80;param.3=7;versions=0:1.0,1:1.2,2:3.1,3:1.5", 4);
  ASSERT_EQ(log, "Orv L50 1001.txt");

  EXPECT_EQ(Walk(log), (std::vector<std::string>{
                           "0 first read-out",
                           "1 Volume 100 -> 90",
                           "2 no changes",
                           "3 TEST Ver. 3.0 -> 3.1; Volume 90 -> 80; Preset 1 -> 7",
                           "4 no changes (present)",
                       }));
}

// Read-outs stored within one second are kept as "T.txt", "T_2.txt": they walk in that order.
TEST_F(HistoryTest, ReadoutsOfOneSecondInTheOrderStored) {
  const std::string log = ReadOut("serial=1001", 0);
  ReadOut("serial=1001;param.0=90", 0);
  ReadOut("serial=1001;param.0=80", 0);
  ASSERT_TRUE(fs::exists(Kept(log, "2026-12-01T000000Z_2.txt")));
  EXPECT_EQ(Walk(log), (std::vector<std::string>{
                           "0 first read-out",
                           "0 Volume 100 -> 90",
                           "0 Volume 90 -> 80 (present)",
                       }));
}

// What someone else may have put in the history folder, or an editor made of a kept log.
TEST_F(HistoryTest, DamagedAndForeignFilesArePassedOver) {
  const std::string log = ReadOut("serial=1001", 0);
  ReadOut("serial=1001;param.0=90", 1);
  ReadOut("serial=1001;param.0=80", 2);
  ReadOut("serial=1001;param.0=80", 3);
  // Day 1's log saved again by an editor with LF line ends: still a log, and the same values.
  const fs::path day1 = Kept(log, "2026-12-02T000000Z.txt");
  std::ifstream in(day1, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::string lf;
  for (char c : text)
    if (c != '\r') lf += c;
  WriteText(day1, lf);
  // Day 2's log cut short.
  WriteText(Kept(log, "2026-12-03T000000Z.txt"), "Orv Monitor Configuration:\r\n\r\nType:");
  // Names no save gives, and a temporary file of a save that was stopped.
  WriteText(Kept(log, "notes.txt"), "not a read-out");
  WriteText(Kept(log, ".tmp-abcdef"), "");
  fs::create_directory(Kept(log, "2026-12-09T000000Z.txt"));

  std::vector<std::string> passedOver;
  EXPECT_EQ(Walk(log, &passedOver), (std::vector<std::string>{
                                        "0 first read-out",
                                        "1 Volume 100 -> 90",
                                        "3 Volume 90 -> 80 (present)",
                                    }));
  const std::string own = folder.Str() + "/history/Orv L50 1001/";
  std::sort(passedOver.begin(), passedOver.end());
  EXPECT_EQ(passedOver, (std::vector<std::string>{
                            own + "2026-12-03T000000Z.txt: line 3, \"Type:\" line expected, found \"Type:\"",
                            own + "2026-12-09T000000Z.txt: not a regular file",
                            own + "notes.txt: not a read-out of the history (a name a save does not give)",
                        }));
}

TEST_F(HistoryTest, MonitorsOfTheFolder) {
  ReadOut("serial=1001", 0);
  ReadOut("serial=1001;param.0=90", 1);
  ReadOut("serial=2002;model=3", 0);
  ReadOut("serial=3003", 0);
  fs::remove(folder.Path() / "Orv L50 3003.txt");    // history without a present log
  WriteText(folder.Path() / "README.txt", "notes");  // no log, no monitor
  fs::create_directories(folder.Path() / "history" / "Orv L50 4004");
  std::vector<std::string> names;
  std::string error;
  ASSERT_TRUE(HistoryMonitors(folder.Str(), names, error)) << error;
  EXPECT_EQ(names, (std::vector<std::string>{"Orv L50 1001.txt", "Orv L50 4004.txt", "Orv S10 2002.txt"}));

  EXPECT_FALSE(HistoryMonitors(folder.Str() + "/absent", names, error));
  EXPECT_NE(error.find("/absent: cannot be read"), std::string::npos) << error;
}

TEST_F(HistoryTest, PreviousReadoutForTheSetReport) {
  const std::string log = ReadOut("serial=1001", 0);
  ReadoutRecord now;
  std::string error;
  ASSERT_TRUE(ReadLogFile((folder.Path() / log).string(), now, error)) << error;
  EXPECT_FALSE(PreviousReadoutOf(folder.Str(), log, now).found) << "a first read-out has none";

  ReadOut("serial=1001;param.0=90", 2);
  ReadOut("serial=1001;param.0=80", 3);
  ASSERT_TRUE(ReadLogFile((folder.Path() / log).string(), now, error)) << error;
  // The newest kept file is no log: the one before it is the read-out before.
  WriteText(Kept(log, "2026-12-03T000000Z.txt"), "damaged");
  const PreviousReadout previous = PreviousReadoutOf(folder.Str(), log, now);
  ASSERT_TRUE(previous.found);
  EXPECT_EQ(previous.utcSeconds, kStart);
  ASSERT_EQ(previous.differences.size(), 1u);
  EXPECT_EQ(ShortDifferenceText(previous.differences[0]), "Volume 100 -> 80");
}

#ifndef _WIN32
// Links put into a shared folder lead nowhere: neither a linked history folder nor a linked file
// is read.
TEST_F(HistoryTest, LinksAreNotFollowedOutOfTheFolder) {
  const std::string log = ReadOut("serial=1001", 0);
  ReadOut("serial=1001;param.0=90", 1);
  TempFolder outside;
  const std::string elsewhere = (folder.Path() / log).string();
  fs::create_symlink(elsewhere, Kept(log, "2026-12-05T000000Z.txt"));
  fs::create_directory_symlink(outside.Path(), folder.Path() / "history" / "Orv L50 9999");
  std::vector<std::string> passedOver;
  EXPECT_EQ(Walk(log, &passedOver), (std::vector<std::string>{"0 first read-out", "1 Volume 100 -> 90 (present)"}));
  EXPECT_EQ(passedOver, (std::vector<std::string>{folder.Str() +
                                                  "/history/Orv L50 1001/2026-12-05T000000Z.txt: not a regular file"}));
  // Listed as passed over, not as a read-out of the history, whoever walks it.
  const MonitorHistory history = HistoryOf(folder.Str(), log);
  EXPECT_EQ(history.passedOver, passedOver);
  std::vector<std::string> files;
  for (const HistoryFile& file : history.files) files.push_back(fs::path(file.path).filename().string());
  EXPECT_EQ(files, (std::vector<std::string>{"2026-12-01T000000Z.txt", log}));
  std::vector<std::string> names;
  std::string error;
  ASSERT_TRUE(HistoryMonitors(folder.Str(), names, error));
  EXPECT_EQ(names, (std::vector<std::string>{"Orv L50 1001.txt"}));
  EXPECT_TRUE(Walk("Orv L50 9999.txt").empty());
}
#endif

}  // namespace
