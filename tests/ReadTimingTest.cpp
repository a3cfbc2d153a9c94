#include "ReadTiming.h"

#include <gtest/gtest.h>

#include "Clock.h"
#include "ReadTimingCases.h"
#include "ScriptedPeer.h"
#include "VirtualLine.h"

namespace {

TEST(ReadTimingTest, VirtualLineEndsEveryReadAtItsExactTime) {
  for (const ReadTimingCase& c : ReadTimingCases()) {
    SCOPED_TRACE(c.label);
    VirtualClock clock;
    ScriptedPeer peer;
    VirtualLine line(clock, &peer);
    line.AddName("COM3");
    std::unique_ptr<SerialDevice> device = line.Factory()();
    ASSERT_TRUE(device->Open("COM3"));
    ASSERT_TRUE(device->SetTimeouts(kCaseTimeouts));
    // The far end's script starts with the write, which takes no virtual time.
    peer.ThenChunks(CaseChunks(c));
    const uint8_t command = '?';
    size_t written = 0;
    ASSERT_TRUE(device->Write(&command, 1, written));

    std::vector<uint8_t> buffer(c.asked, 0x55);
    size_t received = 0;
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(device->Read(buffer.data(), c.asked, received), c.ok);
    EXPECT_EQ(received, c.received);
    EXPECT_EQ(clock.NowMs() - start, c.elapsedMs);
    const std::vector<uint8_t> stream = CaseStream(c);
    ASSERT_LE(received, stream.size());
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<long>(received)),
              std::vector<uint8_t>(stream.begin(), stream.begin() + static_cast<long>(received)));
  }
}

TEST(ReadTimingTest, ZeroTimeoutsSetNoLimit) {
  // Windows' meaning: no total limit when constant and multiplier are both zero, no interval
  // rule when the interval is zero.
  ReadTiming none(Timeouts{}, 10, 1000);
  EXPECT_EQ(none.DeadlineUs(), ReadTiming::kNever);
  none.BytesArrived(3, 5000);
  EXPECT_EQ(none.DeadlineUs(), ReadTiming::kNever);
  EXPECT_FALSE(none.EndsNow());

  ReadTiming intervalOnly(Timeouts{100, 0, 0, 0, 0}, 10, 1000);
  EXPECT_EQ(intervalOnly.DeadlineUs(), ReadTiming::kNever) << "the interval starts with the first byte";
  intervalOnly.BytesArrived(9, 5000);
  EXPECT_EQ(intervalOnly.DeadlineUs(), 105000u);
  intervalOnly.BytesArrived(1, 6000);
  EXPECT_TRUE(intervalOnly.EndsNow());
}

}  // namespace
