#include "SetLogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "RunLock.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

TEST(SetLogsTest, DistinctLogNames) {
  struct Row {
    const char* label;
    const char* name;
    const char* monitor;
    std::set<std::string> taken;
    const char* distinct;
  };
  const Row rows[] = {
      {"the monitor's name behind the log's",
       "Orv L50 123456.txt",
       "COM2",
       {"Orv L50 123456.txt"},
       "Orv L50 123456 (COM2).txt"},
      {"numbered when that is taken too",
       "Unidentified 0.txt",
       "COM5",
       {"Unidentified 0.txt", "Unidentified 0 (COM5).txt", "Unidentified 0 (COM5 2).txt"},
       "Unidentified 0 (COM5 3).txt"},
      // A device path names a monitor where no COM name stands for it; no folder may come of it.
      {"a device path made a file name",
       "Orv L50 1.txt",
       "/dev/ttyUSB0",
       {"Orv L50 1.txt"},
       "Orv L50 1 (_dev_ttyUSB0).txt"},
      {"a Windows device name", "Orv L50 1.txt", "\\\\.\\COM12", {"Orv L50 1.txt"}, "Orv L50 1 (__._COM12).txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.distinct, DistinctLogName(row.name, row.monitor, row.taken));
  }
}

TEST(SetLogsTest, OnlyPlainFileNamesArePlaced) {
  for (const char* name : {"Orv L50 1.txt", "a", ".hidden.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(IsPlainFileName(name));
  }
  for (const char* name : {"", ".", "..", "../Orv L50 1.txt", "sub/Orv L50 1.txt", "/etc/passwd"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(IsPlainFileName(name));
  }
}

// A killed run leaves its hidden folder; the next run in that folder removes it and nothing
// else, and leaves alone the folder of a run that still holds its lock.
TEST(SetLogsTest, WorkFolderClearsWhatKilledRunsLeft) {
  TempFolder folder;
  const fs::path dead = folder.Path() / ".veltrask-set-0000dead";
  const fs::path live = folder.Path() / ".veltrask-set-00000a11";
  fs::create_directories(dead / "1");
  std::ofstream(dead / "1" / "Orv L50 1.txt") << "a log of a killed run";
  std::ofstream(dead / "lock") << "";
  fs::create_directories(live);
  const std::unique_ptr<RunLock> held = RunLock::Take((live / "lock").string());
  ASSERT_NE(nullptr, held);
  // What is no hidden work folder stays, even by a similar name.
  std::ofstream(folder.Path() / "Orv L50 1.txt") << "a technician's log";
  std::ofstream(folder.Path() / ".veltrask-set-file") << "not a folder";
  fs::create_directories(folder.Path() / "veltrask-set-1");

  std::string created;
  {
    SetWorkFolder work;
    ASSERT_TRUE(work.Create(folder.Str(), 2));
    created = work.Path();
    EXPECT_EQ(std::vector<std::string>{".veltrask-set-0000dead"}, work.Removed());
    EXPECT_EQ(std::vector<std::string>{".veltrask-set-00000a11"}, work.InUse());
    EXPECT_TRUE(fs::is_directory(work.MemberFolder(0)));
    EXPECT_TRUE(fs::is_directory(work.MemberFolder(1)));
    EXPECT_EQ(folder.Path(), fs::path(created).parent_path());
    // A second run beside it sees this one as running.
    SetWorkFolder second;
    ASSERT_TRUE(second.Create(folder.Str(), 1));
    EXPECT_NE(std::find(second.InUse().begin(), second.InUse().end(), fs::path(created).filename().string()),
              second.InUse().end());
  }
  EXPECT_FALSE(fs::exists(created));
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_EQ("a technician's log", folder.Read("Orv L50 1.txt"));
  EXPECT_TRUE(folder.Exists(".veltrask-set-file"));
  EXPECT_TRUE(folder.Exists("veltrask-set-1"));
}

TEST(SetLogsTest, WorkFolderInAFolderThatCannotHoldOne) {
  TempFolder folder;
  std::ofstream(folder.Path() / "file") << "x";
  SetWorkFolder work;
  EXPECT_FALSE(work.Create((folder.Path() / "file").string(), 1));
  EXPECT_FALSE(work.Create((folder.Path() / "missing").string(), 1));
  EXPECT_EQ("", work.Path());
}
