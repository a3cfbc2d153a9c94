// The read-timing table on the POSIX backend, on a pseudo-terminal in real time.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "ReadTimingCases.h"
#include "SerialDevice.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// A fresh pseudo-terminal per row, so that no row sees another's leftovers.
class Pty {
 public:
  Pty() {
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master >= 0 && (grantpt(m_master) != 0 || unlockpt(m_master) != 0)) HangUp();
    if (m_master >= 0) m_path = ptsname(m_master);
  }
  ~Pty() { HangUp(); }
  bool Ok() const { return m_master >= 0; }
  const std::string& Path() const { return m_path; }
  void Send(const std::vector<uint8_t>& bytes) {
    if (!bytes.empty() && m_master >= 0) (void)!write(m_master, bytes.data(), bytes.size());
  }
  void HangUp() {
    if (m_master >= 0) close(m_master);
    m_master = -1;
  }

 private:
  int m_master = -1;
  std::string m_path;
};

TEST(ReadTimingPtyTest, PosixBackendEndsReadsAsTheVirtualLineDoes) {
  for (const ReadTimingCase& c : ReadTimingCases()) {
    if (!c.realTime) continue;
    SCOPED_TRACE(c.label);
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    std::unique_ptr<SerialDevice> device = CreatePlatformSerialDevice();
    ASSERT_TRUE(device->Open(pty.Path()));
    LineSettings settings;
    ASSERT_TRUE(device->GetLineSettings(settings));
    ASSERT_TRUE(device->SetLineSettings(settings));  // raw: every byte passes at once
    ASSERT_TRUE(device->SetTimeouts(kCaseTimeouts));

    // The far end keeps to times from one start, so that a late wake-up does not add up.
    const std::vector<PeerChunk> chunks = CaseChunks(c);
    const SteadyClock::time_point start = SteadyClock::now();
    std::thread far([&] {
      SteadyClock::time_point at = start;
      for (const PeerChunk& chunk : chunks) {
        at += std::chrono::milliseconds(chunk.delayMs);
        std::this_thread::sleep_until(at);
        pty.Send(chunk.bytes);
        if (chunk.hangUp) pty.HangUp();
      }
    });
    std::vector<uint8_t> buffer(c.asked, 0x55);
    size_t received = 0;
    const bool ok = device->Read(buffer.data(), c.asked, received);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
    far.join();
    device->Close();

    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(received, c.received);
    // Never before its time; later only by what a busy machine adds.
    EXPECT_GE(elapsed, static_cast<int64_t>(c.elapsedMs) - 1);
    EXPECT_LE(elapsed, static_cast<int64_t>(c.elapsedMs) + 250);
    const std::vector<uint8_t> stream = CaseStream(c);
    ASSERT_LE(received, stream.size());
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<long>(received)),
              std::vector<uint8_t>(stream.begin(), stream.begin() + static_cast<long>(received)));
  }
}

}  // namespace
