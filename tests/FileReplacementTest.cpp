#include "FileReplacement.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <csignal>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "AsUser.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Every file under a folder (relative path with '/', content); folders end in '/'.
using Tree = std::map<std::string, std::string>;

Tree TreeOf(const TempFolder& folder) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder.Path())) {
    const std::string name = entry.path().lexically_relative(folder.Path()).generic_string();
    tree[entry.is_directory() ? name + "/" : name] = entry.is_directory() ? "" : folder.Read(name);
  }
  return tree;
}

void WriteFile(const fs::path& path, const std::string& text, std::time_t modified) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }
  SetModified(path, modified);
}

// 2026-12-15 13:56:07 UTC and the history name it gives.
constexpr std::time_t kEarlier = 1797342967;
const char kEarlierName[] = "2026-12-15T135607Z.txt";

TEST(HistoryNameTest, NamesAndTheirTimes) {
  struct Row {
    const char* label;
    int64_t seconds;
    int sequence;
    const char* name;
  };
  const Row rows[] = {
      {"epoch", 0, 1, "1970-01-01T000000Z.txt"},
      {"a time of day", 1797342967, 1, kEarlierName},
      {"second of its second", kEarlier, 2, "2026-12-15T135607Z_2.txt"},
      {"leap day", 951825600, 12, "2000-02-29T120000Z_12.txt"},
      {"last second of 9999", 253402300799, 1, "9999-12-31T235959Z.txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(HistoryFileName(row.seconds, row.sequence), row.name);
    int64_t seconds = -1;
    int sequence = -1;
    ASSERT_TRUE(ParseHistoryFileName(row.name, seconds, sequence));
    EXPECT_EQ(seconds, row.seconds);
    EXPECT_EQ(sequence, row.sequence);
  }
  EXPECT_EQ(HistoryFileName(-5, 1), "1970-01-01T000000Z.txt") << "times before 1970 are clamped";
  EXPECT_EQ(HistoryFileName(int64_t{1} << 40, 1), "9999-12-31T235959Z.txt");

  // Names a person or another program may have put there are not read-outs of the history.
  for (const char* name :
       {"2026-12-15T135607Z", "2026-12-15T135607Z.TXT", "2026-12-15T135607Z_1.txt", "2026-12-15T135607Z_02.txt",
        "2026-02-30T000000Z.txt", "1969-12-31T235959Z.txt", "2026-12-15T245959Z.txt", "2026-12-15 135607Z.txt",
        "2026-12-15T135607Z.txt.bak", "../2026-12-15T135607Z.txt", "2026-12-15T135607Z_.txt",
        "2026-12-15T135607Z_9999999.txt", ".tmp-abcdef", ""}) {
    SCOPED_TRACE(name);
    int64_t seconds = 0;
    int sequence = 0;
    EXPECT_FALSE(ParseHistoryFileName(name, seconds, sequence));
  }
  EXPECT_EQ(HistoryFolderName("Orv L50 123456.txt"), "Orv L50 123456");
  EXPECT_EQ(HistoryFolderName("notes"), "notes");
  EXPECT_EQ(HistoryFolderName(".txt"), ".txt");
}

// Saving over each kind of earlier file, through FileReplacement and through MoveIntoPlace:
// the folder's files afterwards, byte for byte.
TEST(FileReplacementTest, SavesWithAndWithoutHistory) {
  const std::string log = "Orv L50 123456.txt";
  const std::string kept = "history/Orv L50 123456/";
  const std::string earlierLog = "Orv Monitor Configuration:\r\n\r\nthe earlier log\r\n";
  const std::string notALog = "someone's notes\n";
  const std::string fresh = "Orv Monitor Configuration:\r\n\r\nthe new log\r\n";
  struct Row {
    const char* label;
    bool keepHistory;
    std::function<void(const TempFolder&)> arrange;
    bool saved;
    Tree after;
    bool needsPermissions = false;
  };
  const Row rows[] = {
      {"no earlier file", true, [](const TempFolder&) {}, true, {{log, fresh}}},
      {"an earlier log",
       true,
       [&](const TempFolder& f) { WriteFile(f.Path() / log, earlierLog, kEarlier); },
       true,
       {{log, fresh}, {"history/", ""}, {kept, ""}, {kept + kEarlierName, earlierLog}}},
      {"an earlier file that is no log",
       true,
       [&](const TempFolder& f) { WriteFile(f.Path() / log, notALog, kEarlier); },
       true,
       {{log, fresh}, {"history/", ""}, {kept, ""}, {kept + kEarlierName, notALog}}},
      {"a read-only earlier log: refused, nothing kept",
       true,
       [&](const TempFolder& f) {
         WriteFile(f.Path() / log, earlierLog, kEarlier);
         fs::permissions(f.Path() / log, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
       },
       false,
       {{log, earlierLog}},
       true},
      // The earlier log is of the second of one already kept: kept beside it, that one untouched.
      {"two of the same second",
       true,
       [&](const TempFolder& f) {
         fs::create_directories(f.Path() / kept);
         WriteFile(f.Path() / kept / kEarlierName, "kept before\r\n", kEarlier);
         WriteFile(f.Path() / log, earlierLog, kEarlier);
       },
       true,
       {{log, fresh},
        {"history/", ""},
        {kept, ""},
        {kept + kEarlierName, "kept before\r\n"},
        {kept + "2026-12-15T135607Z_2.txt", earlierLog}}},
      {"history off",
       false,
       [&](const TempFolder& f) { WriteFile(f.Path() / log, earlierLog, kEarlier); },
       true,
       {{log, fresh}}},
  };
  for (const bool move : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.label) + (move ? ", moved into place" : ", replaced"));
      TempFolder folder;
      TempFolder elsewhere;  // the private folder a finished file is moved from
      row.arrange(folder);
      SaveOptions options;
      options.keepHistory = row.keepHistory;
      const std::string target = (folder.Path() / log).string();
      if (move) WriteFile(elsewhere.Path() / "finished.txt", fresh, kEarlier + 60);
      const auto save = [&]() -> std::optional<bool> {
        if (move) {
          std::string error = "unset";
          const bool moved = MoveIntoPlace((elsewhere.Path() / "finished.txt").string(), target, options, &error);
          return moved == error.empty() ? std::optional<bool>(moved) : std::nullopt;
        }
        FileReplacement file(target, options);
        return file.Begin() && file.Write(fresh) && file.Commit();
      };
      // Permission bits bind a user, not root: as root those rows run as another user.
      const std::optional<bool> result =
          row.needsPermissions ? AsUser({folder.Path(), elsewhere.Path()}, save) : save();
      ASSERT_TRUE(result.has_value()) << "the move's error text does not match its result";
      const bool saved = *result;
      if (move) {
        EXPECT_EQ(elsewhere.Exists("finished.txt"), !saved) << "a refused file stays where it was";
      }
      EXPECT_EQ(saved, row.saved);
      EXPECT_EQ(TreeOf(folder), row.after);
      fs::permissions(folder.Path() / log, fs::perms::owner_write, fs::perm_options::add);
    }
  }
}

// A file this user may not write is refused before anything is written, so that a read-out
// learns it before it starts, not after a minute of reading.
TEST(FileReplacementTest, ReadOnlyFileIsRefusedAtBegin) {
  TempFolder folder;
  const std::string earlier = "the earlier log\r\n";
  WriteFile(folder.Path() / "Orv L50 1.txt", earlier, kEarlier);
  fs::permissions(folder.Path() / "Orv L50 1.txt",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
  const std::optional<bool> begun = AsUser({folder.Path()}, [&]() -> std::optional<bool> {
    FileReplacement file((folder.Path() / "Orv L50 1.txt").string());
    return file.Begin();
  });
  EXPECT_EQ(begun, std::optional<bool>(false));
  EXPECT_EQ(TreeOf(folder), (Tree{{"Orv L50 1.txt", earlier}}));
}

#ifndef _WIN32
// A write that stops short (here at the file size limit) fails the whole replacement, even when
// its caller goes on to commit: the short file never stands under the log's name.
TEST(FileReplacementTest, FailedWriteFailsTheCommit) {
  TempFolder folder;
  const std::string earlier = "the earlier log\r\n";
  WriteFile(folder.Path() / "Orv L50 1.txt", earlier, kEarlier);
  FileReplacement file((folder.Path() / "Orv L50 1.txt").string());
  ASSERT_TRUE(file.Begin());
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4;
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);  // EFBIG instead of the signal
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = file.Write("more than four bytes");
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  EXPECT_TRUE(file.Write("\r\n")) << "the limit is gone again";
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(TreeOf(folder), (Tree{{"Orv L50 1.txt", earlier}}));
}

// The history folder is made by the save only as a folder inside the log folder: a symbolic link
// put there by someone else is not followed, and the save is refused with the earlier log in place.
TEST(FileReplacementTest, HistoryIsNotFollowedOutOfTheFolder) {
  TempFolder folder;
  TempFolder outside;
  const std::string earlier = "the earlier log\r\n";
  WriteFile(folder.Path() / "Orv L50 1.txt", earlier, kEarlier);
  fs::create_directory_symlink(outside.Path(), folder.Path() / "history");
  SaveOptions options;
  options.keepHistory = true;
  FileReplacement file((folder.Path() / "Orv L50 1.txt").string(), options);
  EXPECT_TRUE(file.Begin() && file.Write("new\r\n"));
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(folder.Read("Orv L50 1.txt"), earlier);
  EXPECT_TRUE(fs::is_empty(outside.Path()));
}
#endif

}  // namespace
