// The read-timing table on the POSIX backend, on a pseudo-terminal in real time.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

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

// One read of a row on a fresh pty, with what the machine did to its premise: how late the far
// end sent its worst chunk, and the longest stall a thread that asks to wake every 2 ms saw.
struct Attempt {
  bool ok = false;
  size_t received = 0;
  int64_t elapsedMs = 0;
  std::vector<uint8_t> bytes;
  double farLateMs = 0;
  double stallMs = 0;
};

void ReadOnce(const ReadTimingCase& c, Attempt& a) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  std::unique_ptr<SerialDevice> device = LocalSerialDevice(pty.Path());
  ASSERT_TRUE(device->Open());
  LineSettings settings;
  ASSERT_TRUE(device->GetLineSettings(settings));
  ASSERT_TRUE(device->SetLineSettings(settings));  // raw: every byte passes at once
  ASSERT_TRUE(device->SetTimeouts(kCaseTimeouts));

  using Ms = std::chrono::duration<double, std::milli>;
  // The far end keeps to times from one start, so that a late wake-up does not add up; it notes
  // how late each chunk really went.
  const std::vector<PeerChunk> chunks = CaseChunks(c);
  const SteadyClock::time_point start = SteadyClock::now();
  std::atomic<bool> done{false};
  std::thread far([&] {
    SteadyClock::time_point at = start;
    for (const PeerChunk& chunk : chunks) {
      at += std::chrono::milliseconds(chunk.delayMs);
      std::this_thread::sleep_until(at);
      pty.Send(chunk.bytes);
      if (chunk.hangUp) pty.HangUp();
      a.farLateMs = std::max(a.farLateMs, Ms(SteadyClock::now() - at).count());
    }
  });
  std::thread ticker([&] {
    for (SteadyClock::time_point last = SteadyClock::now(); !done;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const SteadyClock::time_point now = SteadyClock::now();
      a.stallMs = std::max(a.stallMs, Ms(now - last).count() - 2);
      last = now;
    }
  });
  a.bytes.assign(c.asked, 0x55);
  a.ok = device->Read(a.bytes.data(), c.asked, a.received);
  a.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
  far.join();
  done = true;
  ticker.join();
  device->Close();
}

TEST(ReadTimingPtyTest, PosixBackendEndsReadsAsTheVirtualLineDoes) {
  // The rows keep every event 40 ms or more from a deadline. A far end later than this, a
  // machine that stalled threads longer, or a read that ended (woke) later than that margin, may
  // have moved an event across a deadline: such a run proves nothing of what was read, and is run
  // again.
  constexpr double kFarSlackMs = 25;
  constexpr double kStallSlackMs = 50;
  constexpr int64_t kLateSlackMs = 40;
  constexpr int kAttempts = 10;
  for (const ReadTimingCase& c : ReadTimingCases()) {
    if (!c.realTime) continue;
    SCOPED_TRACE(c.label);
    const int64_t expected = static_cast<int64_t>(c.elapsedMs);
    Attempt a;
    int attempt = 0;
    bool held = false, busySeen = false;
    while (!held && attempt < kAttempts) {
      a = Attempt();
      ReadOnce(c, a);
      if (HasFatalFailure()) return;
      ++attempt;
      const bool busy = a.farLateMs > kFarSlackMs || a.stallMs > kStallSlackMs;
      busySeen = busySeen || busy;
      held = !busy && a.elapsedMs <= expected + kLateSlackMs;
    }
    // A read late every time on a machine that never looked busy is the backend's doing: judged.
    if (!busySeen) held = true;
    if (attempt > 1)
      std::printf("%s on run %d (last: far end %.1f ms late, stall %.1f ms, ended at %lld ms): %s\n",
                  held ? "judged" : "outcome not judged, the machine too busy", attempt, a.farLateMs, a.stallMs,
                  static_cast<long long>(a.elapsedMs), c.label);

    // Never before its time; later only by what a busy machine adds.
    EXPECT_GE(a.elapsedMs, expected - 1);
    EXPECT_LE(a.elapsedMs, expected + 250);
    if (!held) continue;
    EXPECT_EQ(a.ok, c.ok);
    EXPECT_EQ(a.received, c.received);
    const std::vector<uint8_t> stream = CaseStream(c);
    ASSERT_LE(a.received, stream.size());
    EXPECT_EQ(std::vector<uint8_t>(a.bytes.begin(), a.bytes.begin() + static_cast<long>(a.received)),
              std::vector<uint8_t>(stream.begin(), stream.begin() + static_cast<long>(a.received)));
  }
}

}  // namespace
