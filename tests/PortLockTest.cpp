#include "PortLock.h"

#include <gtest/gtest.h>

#include <string>

#include "AsUser.h"
#include "PortNames.h"
#include "SerialDevice.h"
#include "TempFolder.h"
#include "VirtualLine.h"

#ifdef _WIN32
#include <thread>
#endif

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>
#endif

namespace {

PortAddress Parsed(const std::string& text) {
  PortAddress address;
  std::string error;
  EXPECT_TRUE(PortAddress::Parse(text, address, error)) << error;
  return address;
}

TEST(PortLockTest, NetworkPortsAreKeyedByServerAndPort) {
  // One server port is one line, whichever way the user spells it.
  EXPECT_EQ(PortLock::KeyOf(Parsed("tcp://Rack-4:7101")), PortLock::KeyOf(Parsed("rfc2217://rack-4:7101")));
  EXPECT_NE(PortLock::KeyOf(Parsed("tcp://rack-4:7101")), PortLock::KeyOf(Parsed("tcp://rack-4:7102")));
  EXPECT_NE(PortLock::KeyOf(Parsed("tcp://[::1]:7101")), "");
}

#ifdef _WIN32

// A mutex is held by a thread, so the second claim comes from another one, as from another
// program.
bool TakeInAnotherThread(const PortAddress& address, bool leave = false) {
  bool taken = false;
  std::thread([&] {
    auto* lock = new PortLock;
    std::string heldBy;
    taken = lock->Take(address, heldBy) == PortLock::Result::Taken;
    if (!leave) delete lock;  // a thread that ends without letting go leaves the mutex abandoned
  }).join();
  return taken;
}

TEST(PortLockWin32Test, OneClaimPerPortAcrossThreads) {
  PortLock lock;
  std::string heldBy;
  ASSERT_EQ(lock.Take(PortAddress::OfComNumber(7), heldBy), PortLock::Result::Taken);
  ASSERT_TRUE(lock.Held());
  // The same port by its device name.
  EXPECT_FALSE(TakeInAnotherThread(PortAddress::OfDevice("\\\\.\\com7")));
  EXPECT_TRUE(TakeInAnotherThread(PortAddress::OfComNumber(8)));
  lock.Release();
  EXPECT_TRUE(TakeInAnotherThread(PortAddress::OfComNumber(7)));

  // The holder ended without letting go: the port is free.
  EXPECT_TRUE(TakeInAnotherThread(PortAddress::OfComNumber(6), true));
  EXPECT_EQ(lock.Take(PortAddress::OfComNumber(6), heldBy), PortLock::Result::Taken);
}

#else

using Result = PortLock::Result;

class PortLockPosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_savedFolders = PortLockFolders();
    SetPortLockFolders({Locks()});
    std::ofstream(m_tmp.Path() / "tty") << "";
    m_device = PortAddress::OfDevice(m_tmp.Str() + "/tty");
  }
  void TearDown() override { SetPortLockFolders(m_savedFolders); }

  std::string Locks() const { return m_tmp.Str() + "/locks"; }
  std::string LockFile() const { return Locks() + "/" + PortLockFileName(PortLock::KeyOf(m_device)); }

  TempFolder m_tmp;
  PortAddress m_device;
  std::vector<std::string> m_savedFolders;
};

TEST_F(PortLockPosixTest, SecondClaimRefusedUntilTheFirstLetsGo) {
  PortLock first;
  std::string heldBy;
  ASSERT_EQ(first.Take(m_device, heldBy), Result::Taken) << heldBy;
  ASSERT_TRUE(first.Held());
  struct stat st {};
  ASSERT_EQ(stat(Locks().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 01777u) << "every user's read-outs lock in the folder";

  // Another name for the same device: a link to it.
  std::filesystem::create_symlink(m_tmp.Path() / "tty", m_tmp.Path() / "by-id");
  PortLock second;
  EXPECT_EQ(second.Take(PortAddress::OfDevice(m_tmp.Str() + "/by-id"), heldBy), Result::InUse);
  EXPECT_FALSE(second.Held());
  std::ifstream comm("/proc/self/comm");
  std::string self;
  std::getline(comm, self);
  EXPECT_EQ(heldBy, self + " (pid " + std::to_string(getpid()) + ")");

  first.Release();
  EXPECT_EQ(second.Take(m_device, heldBy), Result::Taken);
  EXPECT_TRUE(second.Held());
  EXPECT_EQ(heldBy, "");
}

TEST_F(PortLockPosixTest, ClaimOfAKilledProcessIsTakenAgain) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PortLock lock;
    std::string heldBy;
    const char answer = lock.Take(m_device, heldBy) == Result::Taken && lock.Held() ? 'y' : 'n';
    if (write(ready[1], &answer, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  ASSERT_EQ(answer, 'y');

  PortLock lock;
  std::string heldBy;
  EXPECT_EQ(lock.Take(m_device, heldBy), Result::InUse);
  EXPECT_NE(heldBy.find("(pid " + std::to_string(child) + ")"), std::string::npos) << heldBy;

  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(lock.Take(m_device, heldBy), Result::Taken);
  EXPECT_TRUE(lock.Held());
}

TEST_F(PortLockPosixTest, NothingToClaim) {
  // A device that is not there: its open fails anyway and says so.
  PortLock lock;
  std::string heldBy;
  EXPECT_EQ(lock.Take(PortAddress::OfDevice(m_tmp.Str() + "/gone"), heldBy), Result::Taken);
  EXPECT_FALSE(lock.Held());
  // A test's virtual line is no port of the system's.
  VirtualClock clock;
  VirtualLine line(clock, nullptr);
  SetSerialDeviceFactory(line.Factory());
  EXPECT_EQ(lock.Take(m_device, heldBy), Result::Taken);
  EXPECT_FALSE(lock.Held());
  SetSerialDeviceFactory(nullptr);
  EXPECT_FALSE(std::filesystem::exists(Locks())) << "nothing to lock makes no folder";
}

// Another local user may have put something of their own where the lock goes, first. Nothing
// of theirs is followed, opened or written, and the claim is refused with what is wrong: never
// a read-out without its lock.
TEST_F(PortLockPosixTest, WhatAnotherUserPutThereIsRefusedNotFollowed) {
  const std::filesystem::path elsewhere = m_tmp.Path() / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  std::ofstream(elsewhere / "victim") << "someone's data\n";
  struct Row {
    const char* label;
    std::function<void()> make;
    std::string why;  // after the path
  };
  const std::string file = LockFile();
  const std::vector<Row> rows = {
      {"the folder's name is a link", [&] { std::filesystem::create_directory_symlink(elsewhere, Locks()); },
       Locks() + " is a symbolic link"},
      {"the folder's name is a file", [&] { std::ofstream(Locks()) << ""; }, Locks() + " is not a folder"},
      // Opened through the link, the file would be locked and emptied.
      {"the lock file's name is a link to a file",
       [&] {
         std::filesystem::create_directory(Locks());
         std::filesystem::create_symlink(elsewhere / "victim", file);
       },
       file + " is a symbolic link"},
      {"the lock file's name is a link to nothing",
       [&] {
         std::filesystem::create_directory(Locks());
         std::filesystem::create_symlink(elsewhere / "new", file);
       },
       file + " is a symbolic link"},
      {"the lock file is a second name of a file",
       [&] {
         std::filesystem::create_directory(Locks());
         std::filesystem::create_hard_link(elsewhere / "victim", file);
       },
       file + " has other names (hard links)"},
      {"the lock file is a FIFO",
       [&] {
         std::filesystem::create_directory(Locks());
         mkfifo(file.c_str(), 0666);
       },
       file + " is not a regular file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    row.make();
    PortLock lock;
    std::string why;
    EXPECT_EQ(lock.Take(m_device, why), Result::Refused);
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(why, row.why);
    EXPECT_EQ(m_tmp.Read("elsewhere/victim"), "someone's data\n");
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "new")) << "no file made through the link";
    std::filesystem::remove_all(Locks());
  }
}

// The lock folder as another user finds it. As root these rows run as the unprivileged user
// 65534, with the folder made beforehand by root or by a third user; the folder of a user
// other than root, and a folder anyone may write in without the sticky bit, are folders where
// someone else could remove the lock file while a read-out holds it.
TEST_F(PortLockPosixTest, FolderOfAnotherUserIsCheckedByOwnerAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make folders as other users";
  const std::filesystem::path user = m_tmp.Path() / "user";  // the user's own, given to it
  std::filesystem::create_directory(user);
  struct Row {
    const char* label;
    uid_t owner;
    mode_t mode;
    Result result;
    std::string why;  // after the folder's path
  };
  constexpr uid_t kOtherUser = 4242;
  const std::vector<Row> rows = {
      {"root's, shared with the sticky bit (as /run/lock)", 0, 01777, Result::Taken, ""},
      {"root's, shared without the sticky bit", 0, 0777, Result::Refused,
       " may be written by other users and has no sticky bit: any of them could remove the locks in it"},
      {"another user's, shared with the sticky bit", kOtherUser, 01777, Result::Refused,
       " belongs to user 4242, who could remove the locks in it"},
      {"another user's, not to be written", kOtherUser, 0755, Result::Refused,
       " belongs to user 4242, who could remove the locks in it"},
      {"root's, not to be written", 0, 0755, Result::Refused, " may not be written by this user"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ASSERT_TRUE(std::filesystem::create_directory(Locks()));
    ASSERT_EQ(chown(Locks().c_str(), row.owner, row.owner), 0);
    ASSERT_EQ(chmod(Locks().c_str(), row.mode), 0);
    const std::optional<bool> asExpected = AsUser({user}, [&]() -> std::optional<bool> {
      PortLock lock;
      std::string why;
      const Result result = lock.Take(m_device, why);
      const std::string expected = row.why.empty() ? "" : Locks() + row.why;
      return result == row.result && lock.Held() == (row.result == Result::Taken) && why == expected;
    });
    EXPECT_EQ(asExpected, std::optional<bool>(true));
    std::filesystem::remove_all(Locks());
  }

  // The system's folder where this user may not write: the program's own folder is used.
  const std::string system = m_tmp.Str() + "/system";
  ASSERT_TRUE(std::filesystem::create_directory(system));
  ASSERT_EQ(chmod(system.c_str(), 0755), 0);
  ASSERT_TRUE(std::filesystem::create_directory(Locks()));
  ASSERT_EQ(chmod(Locks().c_str(), 01777), 0);
  SetPortLockFolders({system, Locks()});
  const std::optional<bool> fellBack = AsUser({user}, [&]() -> std::optional<bool> {
    PortLock lock;
    std::string why;
    return lock.Take(m_device, why) == Result::Taken && lock.Held() && access(LockFile().c_str(), F_OK) == 0;
  });
  EXPECT_EQ(fellBack, std::optional<bool>(true));
}

#endif

}  // namespace
