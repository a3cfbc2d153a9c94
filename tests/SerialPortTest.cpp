/*
 * Checks SerialPort against a simulated line in virtual time, so that time-outs can be compared to
 * the exact millisecond. A test opens a port by name, scripts the peer's replies or sets a fault
 * on the line, then compares the result, the error text and the clock. Line, peer and clock come
 * from the fixture and are shared by the rows of a table, so each row opens its own port and must
 * not leave state behind that changes the next. The second group pins down rules of the simulated
 * line itself, which the timing checks rely on.
 */
#include "SerialPort.h"

#include "LinkFixture.h"

namespace {

using SerialPortTest = LinkFixture;

TEST_F(SerialPortTest, OpenConfiguresLineAndTimeouts) {
  line.faults = {};
  // Another program left the port at 9600 baud, 7 data bits, even parity, two stop bits: each
  // setting is forced.
  ASSERT_TRUE(line.SetLineSettings({9600, 7, 2, 2, 0}));
  {
    // The port lives in a block of its own so that its destruction, which must release the line,
    // happens before the last check.
    SerialPort port;
    port.Open("COM3");
    EXPECT_EQ(port.ErrorText(), "");
    EXPECT_TRUE(line.IsHeld());
    EXPECT_EQ(line.Settings().baudRate, 19200u);
    EXPECT_EQ(line.Settings().byteSize, 8);
    EXPECT_EQ(line.Settings().parity, 0);
    EXPECT_EQ(line.Settings().stopBits, 0);
    EXPECT_EQ(line.Settings().eofChar, '\n');
    // Together these bound a read of 40 bytes to 4000 + 40 * 1 = 4040 ms and a write of 3 bytes to
    // 100 + 3 * 1 = 103 ms.
    const Timeouts& t = line.AppliedTimeouts();
    EXPECT_EQ(t.readInterval, 500u);
    EXPECT_EQ(t.readTotalMultiplier, 1u);
    EXPECT_EQ(t.readTotalConstant, 4000u);
    EXPECT_EQ(t.writeTotalMultiplier, 1u);
    EXPECT_EQ(t.writeTotalConstant, 100u);
  }
  EXPECT_FALSE(line.IsHeld());
}

TEST_F(SerialPortTest, OpenFailuresNameTheStepAndThePort) {
  struct Case {
    const char* label;
    const char* name;
    void (*arrange)(VirtualLine&);
    const char* error;
    bool holdsPort;  // a configuring failure keeps the port until destruction
  };
  const Case cases[] = {
      {"no such device", "COM7", [](VirtualLine&) {}, "COM7 did not exist", false},
      {"held by another program", "COM3", [](VirtualLine& l) { l.heldElsewhere = true; }, "COM3 did not exist", false},
      {"state unreadable", "COM3", [](VirtualLine& l) { l.faults.getState = true; }, "Could not get state COM3", true},
      {"state refused", "COM3", [](VirtualLine& l) { l.faults.setState = true; }, "Could not set state COM3", true},
      {"timeouts unreadable", "COM3", [](VirtualLine& l) { l.faults.getTimeouts = true; },
       "Could not get timeouts COM3", true},
      {"timeouts refused", "COM3", [](VirtualLine& l) { l.faults.setTimeouts = true; }, "Could not set timeouts COM3",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The rows share one line, so a fault or hold arranged by the row before would otherwise still
    // be in force.
    line.faults = {};
    line.heldElsewhere = false;
    c.arrange(line);
    {
      SerialPort port;
      port.Open(c.name);
      EXPECT_EQ(port.ErrorText(), c.error);
      // IsHeld() tells of a hold taken through this line, not of heldElsewhere, so the row held by
      // another program expects false.
      EXPECT_EQ(line.IsHeld(), c.holdsPort);
    }
    EXPECT_FALSE(line.IsHeld());
  }
}

// The last byte given is a placeholder: the checksum takes its place and the end byte follows it,
// so a message goes out one byte longer than the count passed (4 become 5, 6 become 7). The
// caller's buffer must have that extra byte.
TEST_F(SerialPortTest, WriteCompletesSysExInTheCallersBuffer) {
  struct Case {
    const char* label;
    Bytes given;
    Bytes sent;
  };
  const Case cases[] = {
      // identity request: F0 7F 66, placeholder
      {"identity request", {0xF0, 0x7F, 0x66, 0xF7}, {0xF0, 0x7F, 0x66, 0x6E, 0xF7}},
      // mode message for Boot: F0 7F 64 01 6F, placeholder
      {"mode message", {0xF0, 0x7F, 0x64, 0x01, 0x6F, 0xF7}, {0xF0, 0x7F, 0x64, 0x01, 0x6F, 0x0C, 0xF7}},
      // a checksum of 0x11 must go out as it is (no XON/XOFF anywhere on the way)
      {"text command untouched", TextBytes("&XB\n"), TextBytes("&XB\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SerialPort port;
    port.Open("COM3");
    // The line's record of sent bytes grows from row to row; only what lies beyond this mark
    // belongs to this row.
    const size_t before = line.HostBytes().size();
    Bytes buffer = c.given;
    buffer.push_back(0xAA);  // room for the end byte
    ASSERT_TRUE(port.Write(buffer.data(), c.given.size()));
    const Bytes all = line.HostBytes();
    EXPECT_EQ(Bytes(all.begin() + static_cast<long>(before), all.end()), c.sent);
    // The text row is left out because its buffer still ends in the spare 0xAA, which is not sent.
    if (c.given[0] == 0xF0) {
      EXPECT_EQ(buffer, c.sent) << "completed in place";
    }
  }
}

TEST_F(SerialPortTest, WriteFailures) {
  SerialPort port;
  port.Open("COM3");
  unsigned char text[] = "&H\n";
  line.faults.writeLimit = 1;
  const uint64_t start = clock.NowMs();
  EXPECT_FALSE(port.Write(text, 3));
  EXPECT_EQ(port.ErrorText(), "No data written to port COM3");
  EXPECT_EQ(clock.NowMs() - start, 103u) << "a stuck write ends at 100 + n ms";
  // The write limit is still set, so this also shows that a failing write is reported as such and
  // not as a short one.
  line.faults.writeFails = true;
  EXPECT_FALSE(port.Write(text, 3));
  EXPECT_EQ(port.ErrorText(), "Could not write to port COM3") << "each failure replaces the text";
}

TEST_F(SerialPortTest, ReadFollowsTheTimeoutRules) {
  struct Case {
    const char* label;
    std::vector<PeerChunk> reply;
    size_t n;
    bool ok;
    size_t count;
    // Counted from the start of the read; the write just before it takes no virtual time, so chunk
    // delays count from the same instant.
    uint64_t elapsed;
  };
  // A chunk's delay counts from the chunk before it, and the 500 ms interval runs only once a byte
  // has arrived. With 20 and 499 the last bytes come at 519, and the read ends at 519 + 500 =
  // 1019. The trickle arrives at 3000, 3400, 3800 and 4200, so the limit of 4040 cuts off the
  // fourth byte.
  const Case cases[] = {
      {"silent line waits 4000 + n ms", {}, 40, false, 0, 4040},
      {"silent identity read", {}, 515, false, 0, 4515},
      {"short reply ends 500 ms after its last byte", {{20, TextBytes("xTEST\r\n")}}, 40, true, 7, 520},
      {"a full reply ends at once", {{20, Bytes(40, 'A')}}, 40, true, 40, 20},
      {"gap under 500 ms keeps reading", {{20, TextBytes("ab")}, {499, TextBytes("cd")}}, 40, true, 4, 1019},
      {"gap over 500 ms ends the read", {{20, TextBytes("ab")}, {501, TextBytes("cd")}}, 40, true, 2, 520},
      {"a trickle stops at the total limit",
       {{3000, TextBytes("a")}, {400, TextBytes("b")}, {400, TextBytes("c")}, {400, TextBytes("d")}},
       40,
       true,
       3,
       4040},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SerialPort port;
    port.Open("COM3");
    // The reply must be queued before the write that triggers it.
    peer.ThenChunks(c.reply);
    unsigned char command[] = "&H\n";
    ASSERT_TRUE(port.Write(command, 3));
    Bytes buffer(c.n, 0x55);
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(port.Read(buffer.data(), c.n), c.ok);
    EXPECT_EQ(port.LastReadCount(), c.count);
    EXPECT_EQ(clock.NowMs() - start, c.elapsed);
    EXPECT_EQ(port.ErrorText(), c.ok ? "" : "No answer from port COM3");
    for (size_t i = c.count; i < c.n; ++i) ASSERT_EQ(buffer[i], 0x55) << "byte " << i << " beyond the reply changed";
    // The 501 ms row leaves "cd" and the trickle row leaves "d" unread, which could otherwise turn
    // up in the next row's read.
    clock.SleepMs(10000);  // let leftovers arrive and drain them
    port.Read(buffer.data(), c.n);
  }
}

TEST_F(SerialPortTest, ReadFailureAndUnopenedPort) {
  SerialPort port;
  // The line does not answer to this name, so Open fails; later calls must fail too, each with its
  // own text in place of Open's.
  port.Open("COM9");
  unsigned char buffer[4];
  EXPECT_FALSE(port.Read(buffer, 4));
  EXPECT_EQ(port.ErrorText(), "Could not read from port COM9");
  EXPECT_FALSE(port.Write(buffer, 1));
  EXPECT_EQ(port.ErrorText(), "Could not write to port COM9");

  SerialPort open;
  open.Open("COM3");
  line.faults.readFails = true;
  EXPECT_FALSE(open.Read(buffer, 4));
  EXPECT_EQ(open.ErrorText(), "Could not read from port COM3");
}

TEST_F(SerialPortTest, SecondOpenOfAHeldPortFails) {
  SerialPort first;
  first.Open("COM3");
  SerialPort second;
  second.Open("COM3");
  EXPECT_EQ(first.ErrorText(), "");
  // A held port gives the same text as a missing one, so the text cannot tell the two apart.
  EXPECT_EQ(second.ErrorText(), "COM3 did not exist");
}

}  // namespace

namespace {

using VirtualLineTest = LinkFixture;

TEST_F(VirtualLineTest, AFastReplyOvertakesASlowOne) {
  SerialPort port;
  port.Open("COM3");
  unsigned char command[] = "&H\n";
  // Both writes happen at time 0, so the replies fall due at 300 and 10 and are read in order of
  // arrival. The gap of 290 ms is below the 500 ms interval, so one read collects both.
  peer.Then(TextBytes("slow"), 300);
  peer.Then(TextBytes("fast"), 10);
  ASSERT_TRUE(port.Write(command, 3));
  ASSERT_TRUE(port.Write(command, 3));
  unsigned char buffer[8] = {};
  ASSERT_TRUE(port.Read(buffer, 8));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), "fastslow");
  EXPECT_EQ(clock.NowMs(), 300u) << "ends at once when the buffer is full";
}

// A read that nothing limits and nothing fills would block a real port for ever: the double
// fails it at once instead of jumping to the end of time.
TEST_F(VirtualLineTest, AReadWithoutEndFails) {
  // Opened directly, because SerialPort's Open would set time-outs.
  ASSERT_TRUE(line.Open("COM3"));
  const uint8_t command[] = {'&', 'H', '\n'};
  size_t count = 0;
  peer.ThenText("ab");
  ASSERT_TRUE(line.Write(command, 3, count));
  uint8_t buffer[4] = {};
  EXPECT_FALSE(line.Read(buffer, 4, count)) << "no time-outs: the read waits for all 4 bytes";
  EXPECT_LT(clock.NowMs(), 1000u);
}

// Bytes due at the instant a read looks are there: a read without waiting takes them, and the
// line's end at the same instant comes after them.
TEST_F(VirtualLineTest, BytesOfTheSameInstantAreRead) {
  ASSERT_TRUE(line.Open("COM3"));
  Timeouts limit;
  limit.readTotalConstant = 100;
  ASSERT_TRUE(line.SetTimeouts(limit));
  const uint8_t command[] = {'&', 'H', '\n'};
  size_t count = 0;
  peer.ThenText("ab", 10);
  ASSERT_TRUE(line.Write(command, 3, count));
  uint8_t buffer[4] = {};
  clock.SleepMs(9);
  // Finding nothing is a success with a count of 0, not a failure.
  ASSERT_TRUE(line.ReadWaiting(buffer, 4, count));
  EXPECT_EQ(count, 0u) << "not yet there";
  clock.SleepMs(1);
  ASSERT_TRUE(line.ReadWaiting(buffer, 4, count));
  EXPECT_EQ(std::string(buffer, buffer + count), "ab");

  peer.ThenChunks({{10, {'c', 'd'}, true}});
  ASSERT_TRUE(line.Write(command, 3, count));
  EXPECT_FALSE(line.Read(buffer, 4, count)) << "the line ends while the read waits for more";
  // A read that fails still hands over the bytes that came before the line ended, with their
  // count.
  EXPECT_EQ(std::string(buffer, buffer + count), "cd");
}

}  // namespace
