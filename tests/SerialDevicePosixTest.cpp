// The POSIX backend on a real pseudo-terminal, through SerialPort. The test holds the master
// side and plays the monitor; times are real, so their bounds are generous.

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "PortNames.h"
#include "SerialDevice.h"
#include "SerialPort.h"

namespace {

using Bytes = std::vector<uint8_t>;
using SteadyClock = std::chrono::steady_clock;

int64_t MsSince(SteadyClock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - t).count();
}

Bytes AllByteValues() {
  Bytes bytes(256);
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

// Runs the far end's script on a thread of its own and joins it however the test ends.
class PeerThread {
 public:
  explicit PeerThread(std::function<void()> script) : m_thread(std::move(script)) {}
  ~PeerThread() { Join(); }
  void Join() {
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::thread m_thread;
};

// A pseudo-terminal whose slave is COM5. Like the monitor simulator, the far end keeps a slave
// descriptor of its own open, so that the master does not read EIO between openings.
class SerialDevicePosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(m_master, 0);
    ASSERT_EQ(grantpt(m_master), 0);
    ASSERT_EQ(unlockpt(m_master), 0);
    m_path = ptsname(m_master);
    m_keeper = open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(m_keeper, 0);
    m_address = PortAddress::OfDevice(m_path);
    std::strcpy(g_portName, "COM5");
  }

  void TearDown() override {
    std::strcpy(g_portName, "COM1");
    CloseMaster();
    if (m_keeper >= 0) close(m_keeper);
  }

  void CloseMaster() {
    if (m_master >= 0) close(m_master);
    m_master = -1;
  }

  // The far end sends `bytes`; returns when the master has taken them.
  void PeerSend(const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t r = write(m_master, bytes.data() + done, bytes.size() - done);
      ASSERT_GT(r, 0);
      done += static_cast<size_t>(r);
    }
  }

  // What the far end receives: up to `n` bytes, waiting at most `timeoutMs` in all.
  Bytes PeerReceive(size_t n, int timeoutMs) {
    Bytes bytes;
    const auto start = SteadyClock::now();
    while (bytes.size() < n) {
      const int left = timeoutMs - static_cast<int>(MsSince(start));
      pollfd p{m_master, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, left) <= 0) break;
      uint8_t chunk[512];
      const ssize_t r = read(m_master, chunk, std::min(sizeof chunk, n - bytes.size()));
      if (r <= 0) break;
      bytes.insert(bytes.end(), chunk, chunk + r);
    }
    return bytes;
  }

  int m_master = -1;
  int m_keeper = -1;
  std::string m_path;
  PortAddress m_address;  // COM5 stands for it
};

TEST_F(SerialDevicePosixTest, OpenSetsTheLineAndKeepsHardwareFlowControl) {
  // The port starts at 9600 7E2 with RTS/CTS flow control. Everything but the flow control
  // must change; the flow control must survive, like every DCB field we do not write on Windows.
  termios before{};
  ASSERT_EQ(tcgetattr(m_keeper, &before), 0);
  before.c_cflag = (before.c_cflag & ~(CSIZE | PARODD)) | CS7 | PARENB | CSTOPB | CRTSCTS;
  cfsetspeed(&before, B9600);
  ASSERT_EQ(tcsetattr(m_keeper, TCSANOW, &before), 0);

  SerialPort port;
  port.Open(m_address, g_portName);
  ASSERT_EQ(port.ErrorText(), "");

  termios after{};
  ASSERT_EQ(tcgetattr(m_keeper, &after), 0);
  EXPECT_EQ(cfgetospeed(&after), B19200);
  EXPECT_EQ(cfgetispeed(&after), B19200);
  EXPECT_EQ(after.c_cflag & CSIZE, CS8);
  EXPECT_EQ(after.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_EQ(after.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
  EXPECT_EQ(after.c_cflag & CRTSCTS, tcflag_t{CRTSCTS});
  EXPECT_EQ(after.c_cc[VEOF], '\n');  // the end-of-data character, inert without ICANON
}

TEST_F(SerialDevicePosixTest, DeviceThatIsNoSerialPortFailsAtItsSettings) {
  // It exists, so it opens, as CreateFileA opens any device; the line settings give it away.
  char file[] = "/tmp/veltrask-not-a-port.XXXXXX";
  const int fd = mkstemp(file);
  ASSERT_GE(fd, 0);
  close(fd);
  m_address = PortAddress::OfDevice(file);
  {
    SerialPort port;
    port.Open(m_address, g_portName);
    EXPECT_EQ(port.ErrorText(), "Could not get state COM5");
  }
  unlink(file);
}

TEST_F(SerialDevicePosixTest, ShortReplyEndsItsReadHalfASecondAfterItsLastByte) {
  SerialPort port;
  port.Open(m_address, g_portName);
  ASSERT_EQ(port.ErrorText(), "");
  unsigned char command[] = {'&', 'H', '\n'};
  ASSERT_TRUE(port.Write(command, sizeof command));

  Bytes heard;
  SteadyClock::time_point lastByte;
  PeerThread peer([&] {
    heard = PeerReceive(3, 2000);
    // Two pieces 300 ms apart: the gap is below the interval, so the read must wait for both.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PeerSend({'>', 'T', 'E'});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PeerSend({'S', 'T', '\r', '\n'});
    lastByte = SteadyClock::now();
  });

  unsigned char reply[40];
  std::memset(reply, 0, sizeof reply);
  const bool ok = port.Read(reply, sizeof reply);
  const auto readEnd = SteadyClock::now();
  peer.Join();

  EXPECT_TRUE(ok);
  EXPECT_EQ(port.ErrorText(), "");
  EXPECT_EQ(heard, (Bytes{'&', 'H', '\n'}));
  EXPECT_EQ(port.LastReadCount(), 7u);
  EXPECT_STREQ(reinterpret_cast<char*>(reply), ">TEST\r\n");
  const auto afterLast = std::chrono::duration_cast<std::chrono::milliseconds>(readEnd - lastByte).count();
  RecordProperty("ms_after_last_byte", static_cast<int>(afterLast));
  EXPECT_GE(afterLast, 450);
  EXPECT_LE(afterLast, 900);
}

TEST_F(SerialDevicePosixTest, SilentReadEndsAfterTheTotalLimitAndHangUpReplacesItsText) {
  SerialPort port;
  port.Open(m_address, g_portName);
  ASSERT_EQ(port.ErrorText(), "");

  unsigned char reply[40];
  auto start = SteadyClock::now();
  EXPECT_FALSE(port.Read(reply, sizeof reply));
  const int64_t silent = MsSince(start);
  RecordProperty("silent_read_ms", static_cast<int>(silent));
  EXPECT_EQ(port.ErrorText(), "No answer from port COM5");
  EXPECT_GE(silent, 4040);  // 4000 + 1 ms for each of the 40 bytes asked for
  EXPECT_LE(silent, 4700);

  // The far end goes away: the read fails at once instead of waiting out its time-outs, and
  // its text replaces the one before.
  CloseMaster();
  start = SteadyClock::now();
  EXPECT_FALSE(port.Read(reply, sizeof reply));
  EXPECT_LT(MsSince(start), 1000);
  EXPECT_EQ(port.ErrorText(), "Could not read from port COM5");
}

TEST_F(SerialDevicePosixTest, EveryByteValueCrossesUnchangedBothWays) {
  // Among them 0x11/0x13 (XON/XOFF), 0x0D/0x0A (CR/LF translation), 0x03 (interrupt),
  // 0x04 (end of file), 0x7F (erase) and 0x80 to 0xFF (stripping to seven bits, parity marks).
  SerialPort port;
  port.Open(m_address, g_portName);
  ASSERT_EQ(port.ErrorText(), "");

  Bytes out = AllByteValues();
  ASSERT_TRUE(port.Write(out.data(), out.size()));
  EXPECT_EQ(PeerReceive(256, 2000), AllByteValues());

  PeerSend(AllByteValues());
  unsigned char in[256] = {};
  const auto start = SteadyClock::now();
  EXPECT_TRUE(port.Read(in, sizeof in));
  EXPECT_LT(MsSince(start), 400);  // a read that fills its count ends at once
  EXPECT_EQ(port.LastReadCount(), 256u);
  EXPECT_EQ(Bytes(in, in + sizeof in), AllByteValues());
}

TEST_F(SerialDevicePosixTest, WriteThatFindsNoRoomReportsNoDataWritten) {
  SerialPort port;
  port.Open(m_address, g_portName);
  ASSERT_EQ(port.ErrorText(), "");

  // Fill the line from the far end's own slave descriptor, now raw like the port, until the
  // master, which nobody reads, takes no more. The kernel moves bytes on to the master's buffer
  // in the background, so keep going until a pause frees no room.
  const Bytes block(4096, 0x55);
  const auto fill = [&] {
    size_t taken = 0;
    ssize_t r;
    while ((r = write(m_keeper, block.data(), block.size())) > 0) taken += static_cast<size_t>(r);
    while ((r = write(m_keeper, block.data(), 1)) > 0) taken += static_cast<size_t>(r);
    return taken;
  };
  for (fill(); std::this_thread::sleep_for(std::chrono::milliseconds(50)), fill() > 0;) {
  }

  unsigned char command[] = {'&', 'H', '\n'};
  const auto start = SteadyClock::now();
  EXPECT_FALSE(port.Write(command, sizeof command));
  const int64_t waited = MsSince(start);
  EXPECT_EQ(port.ErrorText(), "No data written to port COM5");
  EXPECT_GE(waited, 103);  // 100 + 1 ms for each of the 3 bytes
  EXPECT_LE(waited, 700);
}

TEST_F(SerialDevicePosixTest, ReadTimeoutsAreTheOnesSetNotFixedOnes) {
  // A far end that sends a byte every 100 ms keeps a 200 ms interval alive; only the total
  // limit of 1000 ms ends the read.
  std::unique_ptr<SerialDevice> device = LocalSerialDevice(m_path);
  ASSERT_TRUE(device->Open());
  LineSettings settings;
  ASSERT_TRUE(device->GetLineSettings(settings));
  ASSERT_TRUE(device->SetLineSettings(settings));
  ASSERT_TRUE(device->SetTimeouts(Timeouts{200, 0, 1000, 0, 0}));

  std::atomic<bool> stop{false};
  PeerThread peer([&] {
    for (int i = 0; i < 20 && !stop; ++i) {
      PeerSend({static_cast<uint8_t>('a' + i)});
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  uint8_t buffer[100];
  size_t received = 0;
  const auto start = SteadyClock::now();
  EXPECT_TRUE(device->Read(buffer, sizeof buffer, received));
  const int64_t took = MsSince(start);
  stop = true;
  peer.Join();
  device->Close();

  EXPECT_GE(took, 1000);
  EXPECT_LE(took, 1500);
  EXPECT_GE(received, 8u);
  EXPECT_LE(received, 11u);
}

TEST_F(SerialDevicePosixTest, MissingOrHeldPortDoesNotExist) {
  struct Case {
    const char* label;
    // The error text of an Open of COM5 made while the arrangement holds.
    std::function<std::string()> openWhile;
  };
  const auto openOnce = [this] {
    SerialPort port;
    port.Open(m_address, g_portName);
    return port.ErrorText();
  };
  const Case cases[] = {
      {"no such device",
       [&] {
         m_address = PortAddress::OfDevice("/dev/veltrask-no-such-port");
         std::string error = openOnce();
         m_address = PortAddress::OfDevice(m_path);
         return error;
       }},
      {"held by this process",
       [&] {
         SerialPort holder;
         holder.Open(m_address, g_portName);
         EXPECT_EQ(holder.ErrorText(), "");
         return openOnce();
       }},
      // Root passes TIOCEXCL, so this shows the lock doing its part when the tests run as root.
      {"held by another process",
       [&] {
         SerialPort holder;
         holder.Open(m_address, g_portName);
         EXPECT_EQ(holder.ErrorText(), "");
         int pipeFds[2];
         if (pipe(pipeFds) != 0) return std::string("pipe failed");
         const pid_t child = fork();
         if (child == 0) {
           const std::string error = openOnce();
           (void)!write(pipeFds[1], error.data(), error.size());
           _exit(0);
         }
         close(pipeFds[1]);
         std::string error;
         char chunk[64];
         ssize_t r;
         while ((r = read(pipeFds[0], chunk, sizeof chunk)) > 0) error.append(chunk, static_cast<size_t>(r));
         close(pipeFds[0]);
         int status = 0;
         waitpid(child, &status, 0);
         return error;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.openWhile(), "COM5 did not exist");
    // Whatever held the port has let it go: it opens again.
    EXPECT_EQ(openOnce(), "");
  }
}

}  // namespace
