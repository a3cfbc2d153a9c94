#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "RecordingReadout.h"
#include "TempFolder.h"

namespace {

class ConfigurationLogTest : public ::testing::Test {
 protected:
  ConfigurationLogTest() {
    readout.m_logFolder = folder.Str();
    std::strcpy(readout.m_szLogFileName, "Orv S10 1234.txt");
  }
  std::string Written() const { return folder.Read("Orv S10 1234.txt"); }

  TempFolder folder;
  RecordingReadout readout;
};

TEST_F(ConfigurationLogTest, LayoutWithCrLf) {
  readout.info = {"Type:                Orv S10", "", "Serial No.:          1234"};
  readout.parameters = {"Global parameters:", " ", " 0 Volume:           12"};
  ASSERT_TRUE(WriteConfigurationLog(readout));
  EXPECT_EQ(Written(),
            "Orv Monitor Configuration:\r\n\r\n"
            "Type:                Orv S10\r\n\r\nSerial No.:          1234\r\n"
            "\r\n"
            "Global parameters:\r\n \r\n 0 Volume:           12\r\n");
}

TEST_F(ConfigurationLogTest, EmptyListsAndReplacement) {
  {
    std::ofstream old(folder.Path() / "Orv S10 1234.txt", std::ios::binary);
    old << "an earlier, much longer log file that must not survive in any part\r\n";
  }
  ASSERT_TRUE(WriteConfigurationLog(readout));
  EXPECT_EQ(Written(), "Orv Monitor Configuration:\r\n\r\n\r\n");

  readout.parameters = {" "};
  ASSERT_TRUE(WriteConfigurationLog(readout));
  EXPECT_EQ(Written(), "Orv Monitor Configuration:\r\n\r\n\r\n \r\n");
}

TEST_F(ConfigurationLogTest, FileThatCannotBeCreated) {
  readout.m_logFolder = (folder.Path() / "missing").string();
  EXPECT_FALSE(WriteConfigurationLog(readout));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "missing"));
}

TEST_F(ConfigurationLogTest, LongLinesAreWrittenWhole) {
  readout.info = {std::string(2000, 'x')};
  ASSERT_TRUE(WriteConfigurationLog(readout));
  EXPECT_EQ(Written().size(), 30u + 2002u + 2u);
}

#ifndef _WIN32
TEST_F(ConfigurationLogTest, FullDiskIsNoSuccess) {
  std::filesystem::create_symlink("/dev/full", folder.Path() / "Orv S10 1234.txt");
  readout.info = {"Type:                Orv S10"};
  EXPECT_FALSE(WriteConfigurationLog(readout));
}
#endif

}  // namespace
