#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <utility>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <gtest/gtest.h>

#include "AsUser.h"
#include "ConfigurationLog.h"
#include "RecordingReadout.h"
#include "TempFolder.h"

namespace {

// A read-out whose log save runs `hook` once, when the first parameter line is fetched: after
// the temporary file was made, before it is moved into place.
class HookedReadout : public RecordingReadout {
 public:
  std::string ListLine(ReadoutList list, int index) override {
    if (list == ReadoutList::Parameters && index == 0 && hook) std::exchange(hook, nullptr)();
    return RecordingReadout::ListLine(list, index);
  }
  std::function<void()> hook;
};

class ConfigurationLogTest : public ::testing::Test {
 protected:
  ConfigurationLogTest() {
    readout.m_logFolder = folder.Str();
    std::strcpy(readout.m_szLogFileName, "Orv S10 1234.txt");
  }
  std::string Written() const { return folder.Read("Orv S10 1234.txt"); }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
      names.insert(entry.path().filename().string());
    return names;
  }

  TempFolder folder;
  HookedReadout readout;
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
  EXPECT_EQ(Names(), std::set<std::string>{"Orv S10 1234.txt"}) << "the temporary file is gone";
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
// Writes beyond the limit fail (EFBIG) as on a full disk; SIGXFSZ, which would end the process,
// is ignored meanwhile.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_saved);
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_saved;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_saved{};
  void (*m_handler)(int) = SIG_DFL;
};
#endif

// A save that fails at any step leaves the earlier log byte for byte and no other file.
TEST_F(ConfigurationLogTest, FailedSaveKeepsTheEarlierLog) {
  const std::string earlier = "Orv Monitor Configuration:\r\n\r\nthe earlier log\r\n";
  const auto path = folder.Path() / "Orv S10 1234.txt";
  using std::filesystem::perm_options;
  using std::filesystem::perms;
  struct Case {
    const char* label;
    // Arranges the fault, saves, undoes the fault; nullopt when the fault cannot be shown here.
    std::function<std::optional<bool>()> save;
  };
  const Case cases[] = {
      // The existing log is read-only for the user: refused, not replaced (root may write it).
      {"read-only log",
       [&]() -> std::optional<bool> {
#ifndef _WIN32
         if (geteuid() == 0) return std::nullopt;
#endif
         std::filesystem::permissions(path, perms::owner_write, perm_options::remove);
         const bool saved = WriteConfigurationLog(readout);
         std::filesystem::permissions(path, perms::owner_write, perm_options::add);
         return saved;
       }},
      // Made read-only while the new log is written: refused at the move all the same.
      {"log made read-only during the save",
       [&]() -> std::optional<bool> {
#ifndef _WIN32
         if (geteuid() == 0) return std::nullopt;
#endif
         readout.hook = [&] { std::filesystem::permissions(path, perms::owner_write, perm_options::remove); };
         const bool saved = WriteConfigurationLog(readout);
         std::filesystem::permissions(path, perms::owner_write, perm_options::add);
         return saved;
       }},
#ifndef _WIN32
      // A write falls short, as on a full disk.
      {"write falls short",
       [&]() -> std::optional<bool> {
         FileSizeLimit limit(100);
         return WriteConfigurationLog(readout);
       }},
#endif
  };
  readout.info = {"Type:                Orv S10", std::string(300, 'x')};
  readout.parameters = {"Global parameters:", " ", " 0 Volume:           12"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    {
      std::ofstream old(path, std::ios::binary | std::ios::trunc);
      old << earlier;
    }
    const std::optional<bool> saved = AsUser({folder.Path()}, c.save);
    if (!saved) continue;
    EXPECT_FALSE(*saved);
    EXPECT_EQ(Written(), earlier);
    EXPECT_EQ(Names(), std::set<std::string>{"Orv S10 1234.txt"});
  }
}

#ifndef _WIN32
// A log is as readable as any file the user makes: 0666 less the umask, as fopen would make it.
TEST_F(ConfigurationLogTest, LogModeFollowsTheUmask) {
  for (const mode_t mask : {022, 007, 077}) {
    SCOPED_TRACE(mask);
    const mode_t saved = umask(mask);
    const bool stored = WriteConfigurationLog(readout);
    umask(saved);
    ASSERT_TRUE(stored);
    struct stat st {};
    ASSERT_EQ(stat((folder.Path() / "Orv S10 1234.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    std::filesystem::remove(folder.Path() / "Orv S10 1234.txt");
  }
}
#endif

// A log name taken by a folder: the move fails, and the temporary file goes.
TEST_F(ConfigurationLogTest, MoveThatFailsLeavesNoFile) {
  std::filesystem::create_directories(folder.Path() / "Orv S10 1234.txt" / "inside");
  EXPECT_FALSE(WriteConfigurationLog(readout));
  EXPECT_EQ(Names(), std::set<std::string>{"Orv S10 1234.txt"});
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "Orv S10 1234.txt" / "inside"));
}

}  // namespace
