#include "ReadTiming.h"

#include <gtest/gtest.h>

#include "LinkFixture.h"
#include "ReadTimingCases.h"

namespace {

TEST(ReadTimingTest, VirtualLineEndsEveryReadAtItsExactTime) {
  for (const ReadTimingCase& c : ReadTimingCases()) {
    SCOPED_TRACE(c.label);
    VirtualLineDevice line(kCaseTimeouts);
    ASSERT_TRUE(line.ready);
    ASSERT_TRUE(line.Ask(CaseChunks(c)));

    std::vector<uint8_t> buffer(c.asked, 0x55);
    size_t received = 0;
    const uint64_t start = line.clock.NowMs();
    EXPECT_EQ(line.device->Read(buffer.data(), c.asked, received), c.ok);
    EXPECT_EQ(received, c.received);
    EXPECT_EQ(line.clock.NowMs() - start, c.elapsedMs);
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

// A text reply's line end is looked for only among the bytes that came: the buffer beyond them
// may hold anything (here line feeds), and a full buffer has nothing beyond it.
TEST(ReadTimingTest, LineEndIsSoughtOnlyInTheBytesReceived) {
  const ReplyEnd text{ReplyShape::TextLine, 0};
  std::vector<uint8_t> buffer(40, '\n');
  buffer[0] = '>';
  buffer[1] = 'A';
  ReadTiming partial(kCaseTimeouts, buffer.size(), 0, text);
  partial.BytesArrived(buffer.data(), 1, 1000);
  partial.BytesArrived(buffer.data(), 1, 2000);
  EXPECT_FALSE(partial.EndsNow()) << "no line feed has come";

  // 40 bytes without a line feed, in a buffer of exactly 40 (the sanitizers see a byte beyond).
  std::vector<uint8_t> full(40, 'A');
  ReadTiming whole(kCaseTimeouts, full.size(), 0, text);
  whole.BytesArrived(full.data(), full.size(), 1000);
  EXPECT_TRUE(whole.EndsNow());
  EXPECT_EQ(whole.Reason(), ReadEnd::AllBytes);
}

// Where the gap after the last byte and the total limit end a read at the same instant, the
// total limit is the reason.
TEST(ReadTimingTest, GapEndingWithTheTotalLimitIsTheTimeLimit) {
  const Timeouts timeouts{500, 0, 1000, 0, 0};
  ReadTiming atOnce(timeouts, 40, 0);
  atOnce.BytesArrived(1, 500000);
  EXPECT_EQ(atOnce.DeadlineUs(), 1000000u);
  EXPECT_EQ(atOnce.Reason(), ReadEnd::TimeLimit);

  ReadTiming gapFirst(timeouts, 40, 0);
  gapFirst.BytesArrived(1, 499999);
  EXPECT_EQ(gapFirst.Reason(), ReadEnd::Gap);
}

}  // namespace
