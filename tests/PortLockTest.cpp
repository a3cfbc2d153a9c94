#include "PortLock.h"

#include <gtest/gtest.h>

#include <string>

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
    taken = lock->Take(address, heldBy);
    if (!leave) delete lock;  // a thread that ends without letting go leaves the mutex abandoned
  }).join();
  return taken;
}

TEST(PortLockWin32Test, OneClaimPerPortAcrossThreads) {
  PortLock lock;
  std::string heldBy;
  ASSERT_TRUE(lock.Take(PortAddress::OfComNumber(7), heldBy));
  ASSERT_TRUE(lock.Held());
  // The same port by its device name.
  EXPECT_FALSE(TakeInAnotherThread(PortAddress::OfDevice("\\\\.\\com7")));
  EXPECT_TRUE(TakeInAnotherThread(PortAddress::OfComNumber(8)));
  lock.Release();
  EXPECT_TRUE(TakeInAnotherThread(PortAddress::OfComNumber(7)));

  // The holder ended without letting go: the port is free.
  EXPECT_TRUE(TakeInAnotherThread(PortAddress::OfComNumber(6), true));
  EXPECT_TRUE(lock.Take(PortAddress::OfComNumber(6), heldBy));
}

#else

class PortLockPosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_savedFolder = PortLockFolder();
    SetPortLockFolder(m_tmp.Str() + "/locks");
    std::ofstream(m_tmp.Path() / "tty") << "";
    m_device = PortAddress::OfDevice(m_tmp.Str() + "/tty");
  }
  void TearDown() override { SetPortLockFolder(m_savedFolder); }

  TempFolder m_tmp;
  PortAddress m_device;
  std::string m_savedFolder;
};

TEST_F(PortLockPosixTest, SecondClaimRefusedUntilTheFirstLetsGo) {
  PortLock first;
  std::string heldBy;
  ASSERT_TRUE(first.Take(m_device, heldBy));
  ASSERT_TRUE(first.Held());
  struct stat st {};
  ASSERT_EQ(stat((m_tmp.Str() + "/locks").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 01777u) << "every user's read-outs lock in the folder";

  // Another name for the same device: a link to it.
  std::filesystem::create_symlink(m_tmp.Path() / "tty", m_tmp.Path() / "by-id");
  PortLock second;
  EXPECT_FALSE(second.Take(PortAddress::OfDevice(m_tmp.Str() + "/by-id"), heldBy));
  EXPECT_FALSE(second.Held());
  std::ifstream comm("/proc/self/comm");
  std::string self;
  std::getline(comm, self);
  EXPECT_EQ(heldBy, self + " (pid " + std::to_string(getpid()) + ")");

  first.Release();
  EXPECT_TRUE(second.Take(m_device, heldBy));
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
    const char answer = lock.Take(m_device, heldBy) && lock.Held() ? 'y' : 'n';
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
  EXPECT_FALSE(lock.Take(m_device, heldBy));
  EXPECT_NE(heldBy.find("(pid " + std::to_string(child) + ")"), std::string::npos) << heldBy;

  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(lock.Take(m_device, heldBy));
  EXPECT_TRUE(lock.Held());
}

TEST_F(PortLockPosixTest, NothingToClaim) {
  // A device that is not there: its open fails anyway and says so.
  PortLock lock;
  std::string heldBy;
  EXPECT_TRUE(lock.Take(PortAddress::OfDevice(m_tmp.Str() + "/gone"), heldBy));
  EXPECT_FALSE(lock.Held());
  // A test's virtual line is no port of the system's.
  VirtualClock clock;
  VirtualLine line(clock, nullptr);
  SetSerialDeviceFactory(line.Factory());
  EXPECT_TRUE(lock.Take(m_device, heldBy));
  EXPECT_FALSE(lock.Held());
  SetSerialDeviceFactory(nullptr);
  EXPECT_FALSE(std::filesystem::exists(m_tmp.Path() / "locks")) << "nothing to lock makes no folder";
}

// A shared folder in /tmp is where another user may have put something of their own first.
TEST_F(PortLockPosixTest, LinksAndForeignFilesAreNotFollowed) {
  const std::filesystem::path elsewhere = m_tmp.Path() / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  {
    SCOPED_TRACE("the folder's name is a link");
    std::filesystem::create_directory_symlink(elsewhere, m_tmp.Path() / "locks");
    PortLock lock;
    std::string heldBy;
    EXPECT_TRUE(lock.Take(m_device, heldBy));
    EXPECT_FALSE(lock.Held());
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    std::filesystem::remove(m_tmp.Path() / "locks");
  }
  {
    SCOPED_TRACE("the lock file's name is a link");
    std::filesystem::create_directory(m_tmp.Path() / "locks");
    const std::string key = PortLock::KeyOf(m_device);
    std::filesystem::create_symlink(elsewhere / "victim", m_tmp.Path() / "locks" / (key + ".lock"));
    PortLock lock;
    std::string heldBy;
    EXPECT_TRUE(lock.Take(m_device, heldBy));
    EXPECT_FALSE(lock.Held());
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "victim")) << "no file made through the link";
  }
}

#endif

}  // namespace
