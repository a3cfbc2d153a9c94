#include "EnsembleLogs.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "FileReplacement.h"
#include "RunLock.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

TEST(EnsembleLogsTest, DistinctLogNames) {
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

TEST(EnsembleLogsTest, OnlyPlainFileNamesArePlaced) {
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
TEST(EnsembleLogsTest, WorkFolderClearsWhatKilledRunsLeft) {
  TempFolder folder;
  const fs::path dead = folder.Path() / ".veltrask-set-0000dead";
  const fs::path live = folder.Path() / ".veltrask-set-00000a11";
  fs::create_directories(dead / "1");
  std::ofstream(dead / "1" / "Orv L50 1.txt") << "a log of a killed run";
  // Older than the technician's log of that name: recovered into history, not over it.
  const std::time_t killed = std::time(nullptr) - 3600;
  SetModified(dead / "1" / "Orv L50 1.txt", killed);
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
    EnsembleWorkFolder work;
    ASSERT_TRUE(work.Create(folder.Str(), 2));
    created = work.Path();
    EXPECT_EQ(std::vector<std::string>{".veltrask-set-0000dead"}, work.Removed());
    EXPECT_EQ(std::vector<std::string>{".veltrask-set-00000a11"}, work.InUse());
    ASSERT_EQ(1u, work.Recovered().size());
    EXPECT_EQ("history/Orv L50 1/" + HistoryFileName(killed, 1), work.Recovered()[0].history);
    EXPECT_TRUE(fs::is_directory(work.MemberFolder(0)));
    EXPECT_TRUE(fs::is_directory(work.MemberFolder(1)));
    EXPECT_EQ(folder.Path(), fs::path(created).parent_path());
    // A second run beside it sees this one as running.
    EnsembleWorkFolder second;
    ASSERT_TRUE(second.Create(folder.Str(), 1));
    EXPECT_NE(std::find(second.InUse().begin(), second.InUse().end(), fs::path(created).filename().string()),
              second.InUse().end());
  }
  EXPECT_FALSE(fs::exists(created));
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_EQ("a technician's log", folder.Read("Orv L50 1.txt"));
  EXPECT_EQ("a log of a killed run", folder.Read("history/Orv L50 1/" + HistoryFileName(killed, 1)));
  EXPECT_TRUE(folder.Exists(".veltrask-set-file"));
  EXPECT_TRUE(folder.Exists("veltrask-set-1"));
}

TEST(EnsembleLogsTest, WorkFolderInAFolderThatCannotHoldOne) {
  TempFolder folder;
  std::ofstream(folder.Path() / "file") << "x";
  EnsembleWorkFolder work;
  EXPECT_FALSE(work.Create((folder.Path() / "file").string(), 1));
  EXPECT_FALSE(work.Create((folder.Path() / "missing").string(), 1));
  EXPECT_EQ("", work.Path());
}

// A killed set's finished logs are recovered by the next run in that folder, oldest first: each
// in place unless the log of its name is as new or newer, the file it replaces and the one it
// yields to kept in history. No log is lost: one that cannot be kept leaves its folder there.
TEST(EnsembleLogsTest, WorkFolderRecoversTheLogsOfKilledRuns) {
  const std::time_t t = 1765000000;  // 2025-12-06T054640Z
  struct File {
    const char* path;  // in the log folder
    const char* text;
    std::time_t modified;
  };
  struct Row {
    const char* label;
    std::vector<File> before;
    std::vector<std::string> texts;  // RecoveryText of each log recovered, in order
    std::vector<File> after;         // the files recovered or kept (times unchecked)
    bool leftoverRemoved;
  };
  const std::string from = " from .veltrask-set-0000dead, left by a set that was killed";
  const std::string from2 = " from .veltrask-set-0000beef, left by a set that was killed";
  const Row rows[] = {
      {"no log of that name: in place",
       {{".veltrask-set-0000dead/1/Orv L50 1.txt", "killed", t}},
       {"recovered Orv L50 1.txt" + from},
       {{"Orv L50 1.txt", "killed", 0}},
       true},
      {"an older log there: in place, the older one kept",
       {{"Orv L50 1.txt", "older", t - 60}, {".veltrask-set-0000dead/2/Orv L50 1.txt", "killed", t}},
       {"recovered Orv L50 1.txt" + from},
       {{"Orv L50 1.txt", "killed", 0}, {"history/Orv L50 1/2025-12-06T054540Z.txt", "older", 0}},
       true},
      // A read-out after the killed set, or a log of the same second: it stays what the folder shows.
      {"a log as new there: kept in history",
       {{"Orv L50 1.txt", "same second", t}, {".veltrask-set-0000dead/1/Orv L50 1.txt", "killed", t}},
       {"recovered Orv L50 1.txt" + from +
        ", into history/Orv L50 1/2025-12-06T054640Z.txt: the log of that name is as new or newer"},
       {{"Orv L50 1.txt", "same second", 0}, {"history/Orv L50 1/2025-12-06T054640Z.txt", "killed", 0}},
       true},
      {"two killed runs, one name: the newer in place",
       {{".veltrask-set-0000dead/1/Orv L50 1.txt", "newer", t},
        {".veltrask-set-0000beef/3/Orv L50 1.txt", "older", t - 5}},
       {"recovered Orv L50 1.txt" + from2, "recovered Orv L50 1.txt" + from},
       {{"Orv L50 1.txt", "newer", 0}, {"history/Orv L50 1/2025-12-06T054635Z.txt", "older", 0}},
       true},
      // A save cut off leaves its temporary, never a "*.txt" that is not whole.
      {"a save's temporary is no log",
       {{".veltrask-set-0000dead/1/Orv L50 1.txt.tmp-Ab12Cd", "half", t},
        {".veltrask-set-0000dead/1/readout.json", "{", t}},
       {},
       {},
       true},
      // "history" taken by a file: nothing can be kept, so the killed run's folder stays.
      {"no history to keep it in",
       {{"history", "a file", t},
        {"Orv L50 1.txt", "newer", t + 60},
        {".veltrask-set-0000dead/1/Orv L50 1.txt", "killed", t}},
       {},
       {{".veltrask-set-0000dead/1/Orv L50 1.txt", "killed", 0}, {"Orv L50 1.txt", "newer", 0}},
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TempFolder folder;
    for (const File& f : row.before) {
      const fs::path path = folder.Path() / f.path;
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << f.text;
      SetModified(path, f.modified);
      const std::string top = fs::path(f.path).begin()->string();
      if (top.compare(0, 14, ".veltrask-set-") == 0) std::ofstream(folder.Path() / top / "lock");
    }
    EnsembleWorkFolder work;
    ASSERT_TRUE(work.Create(folder.Str(), 1));
    std::vector<std::string> texts;
    for (const RecoveredLog& log : work.Recovered())
      if (log.error.empty()) texts.push_back(RecoveryText(log));
    EXPECT_EQ(row.texts, texts);
    for (const File& f : row.after) EXPECT_EQ(f.text, folder.Read(f.path)) << f.path;
    EXPECT_EQ(row.leftoverRemoved, !folder.Exists(".veltrask-set-0000dead"));
    EXPECT_FALSE(folder.Exists(".veltrask-set-0000beef"));
    if (!row.leftoverRemoved) {
      ASSERT_EQ(1u, work.Recovered().size());
      EXPECT_EQ(0u, RecoveryText(work.Recovered()[0]).find("could not recover Orv L50 1.txt" + from + ": "))
          << RecoveryText(work.Recovered()[0]);
      EXPECT_NE(std::string::npos, RecoveryText(work.Recovered()[0]).find("; it stays in .veltrask-set-0000dead/1"));
    }
  }
}
