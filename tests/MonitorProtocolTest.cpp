/*
 * Runs the monitor protocol against a scripted far end on a virtual clock, so that both the bytes
 * sent and the milliseconds spent can be compared exactly. It covers text commands and their
 * replies, the mode switch, which probes first and then picks a text command or a SysEx message,
 * and the decoding of the identity reply. Replies are queued before the call that sends the
 * command they answer. The line's record of host bytes and the clock run on within a test, so
 * later checks compare against a value taken before the call.
 */
#include "MonitorProtocol.h"

#include <cstring>

#include "LinkFixture.h"

namespace {

using MonitorProtocolTest = LinkFixture;

TEST_F(MonitorProtocolTest, ReplyText) {
  struct Case {
    const char* label;
    Bytes reply;
    std::string text;
  };
  // Forty bytes without any ending byte: the text stops where the reply does, one short of 40
  // because the lead byte is dropped.
  Bytes full(40, 'A');
  full[0] = '>';
  Bytes high = TextBytes(">ab");
  high.push_back(0x80);
  high.push_back('c');
  // The text runs from index 1 up to the first byte outside 0x20 to 0x7F. What follows that byte
  // is lost even if printable: "ab", NUL, "cd" gives "ab".
  const Case cases[] = {
      {"lead byte dropped, CR ends it", TextBytes(">TEST\r\n"), "TEST"},
      {"40 printable bytes give 39", full, std::string(39, 'A')},
      {"a single byte gives empty text", TextBytes(">"), ""},
      {"control byte at index 1", TextBytes(">\x01TEST"), ""},
      {"0x7F counts, 0x80 ends", Concat({TextBytes(">ab\x7F"), Bytes{0x80}, TextBytes("c")}), "ab\x7F"},
      {"NUL ends", Concat({TextBytes(">ab"), Bytes{0}, TextBytes("cd")}), "ab"},
      {"blank 0x20 counts, 0x1F ends", Concat({TextBytes(">a b"), Bytes{0x1F}, TextBytes("cd")}), "a b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SerialPort port;
    port.Open("COM3");
    peer.Then(c.reply);
    MonitorProtocol protocol;
    EXPECT_TRUE(protocol.SendTextCommand("FE1", port));
    EXPECT_EQ(protocol.ReplyText(), c.text);
  }
}

TEST_F(MonitorProtocolTest, TextCommandFramingAndRefusal) {
  SerialPort port;
  port.Open("COM3");
  MonitorProtocol protocol;
  peer.ThenText(">5\r\n");
  EXPECT_TRUE(protocol.SendTextCommand("FE48", port));
  EXPECT_EQ(line.HostBytes(), TextBytes("&FE48\n"));

  // The longest command accepted: with the leading & and the line feed it makes 29 bytes on the
  // wire.
  const std::string longest(27, 'A');
  peer.ThenText(">1\r\n");
  EXPECT_TRUE(protocol.SendTextCommand(longest.c_str(), port));
  EXPECT_EQ(line.HostBytes(), Concat({TextBytes("&FE48\n"), TextBytes("&" + longest + "\n")}));

  const size_t before = line.HostBytes().size();
  EXPECT_FALSE(protocol.SendTextCommand(std::string(28, 'A').c_str(), port));
  EXPECT_EQ(line.HostBytes().size(), before) << "an over-long command must not be written";
  // The refusal also drops the "1" left by the command before, so an old reply cannot be taken for
  // an answer to this one.
  EXPECT_EQ(protocol.ReplyText(), "");

  // A silent monitor: false, empty text, the port says why.
  EXPECT_FALSE(protocol.SendTextCommand("H", port));
  EXPECT_EQ(protocol.ReplyText(), "");
  EXPECT_EQ(port.ErrorText(), "No answer from port COM3");
}

// The reply to the probe decides the way: a text such as "T1" leads to a text switch command,
// anything else or silence to the SysEx message. The switch command need not be answered: the
// first case gets no reply to it and still succeeds.
TEST_F(MonitorProtocolTest, SetMonitorModeByProbeOutcome) {
  struct Case {
    const char* label;
    MonitorMode mode;
    std::vector<Bytes> replies;  // to the probe, then to the next command
    Bytes wire;
    // Virtual milliseconds for the whole call: 510 for a command that is answered, 4040 for one
    // that is not. The first case has one of each, the second two answers.
    uint64_t elapsed;
  };
  const Case cases[] = {
      {"text mode: switch command, no SysEx",
       MonitorMode::Test,
       {TextBytes(">T1\r\n")},
       Concat({kProbe, TextBytes("&XT\n")}),
       10 + 500 + 4040},
      {"text mode answering the switch",
       MonitorMode::Application,
       {TextBytes(">T1\r\n"), TextBytes(">OK\r\n")},
       Concat({kProbe, TextBytes("&XA\n")}),
       510 + 510},
      {"silent monitor: SysEx after the probe's time-out", MonitorMode::Boot, {}, Concat({kProbe, kBootMessage}), 4040},
      {"lower-case t fails the probe", MonitorMode::Test, {TextBytes(">t1\r\n")}, Concat({kProbe, kTestMessage}), 510},
      {"control byte fails the probe",
       MonitorMode::Application,
       {TextBytes(">\x02T\r\n")},
       Concat({kProbe, kApplicationMessage}),
       510},
      {"empty reply text fails the probe", MonitorMode::Boot, {TextBytes(">")}, Concat({kProbe, kBootMessage}), 510},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets its own clock, far end and line, since elapsed time, host bytes and the open
    // count would otherwise add up over the cases.
    VirtualClock caseClock;
    ScriptedPeer casePeer;
    VirtualLine caseLine(caseClock, &casePeer);
    caseLine.AddName("COM3");
    VirtualLinkScope caseScope(caseClock, caseLine, "COM3");
    for (const Bytes& r : c.replies) casePeer.Then(r);
    // Success must leave the caller's error text alone; an empty string here would not show that
    // it had been cleared.
    std::string error = "untouched";
    EXPECT_TRUE(SetMonitorMode(error, c.mode));
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(caseLine.HostBytes(), c.wire);
    EXPECT_EQ(caseClock.NowMs(), c.elapsed);
    EXPECT_FALSE(caseLine.IsHeld());
    // The probe and the mode message share one opening of the port.
    EXPECT_EQ(caseLine.OpenCount(), 1);
  }
}

TEST_F(MonitorProtocolTest, SetMonitorModeFailures) {
  std::string error;
  // The line answers to the name COM3 alone, so this port cannot be opened and nothing may be
  // sent.
  std::strcpy(g_portName, "COM5");
  EXPECT_FALSE(SetMonitorMode(error, MonitorMode::Boot));
  EXPECT_EQ(error, "COM5 did not exist");
  EXPECT_TRUE(line.HostBytes().empty());

  std::strcpy(g_portName, "COM3");
  line.faults.setState = true;
  EXPECT_FALSE(SetMonitorMode(error, MonitorMode::Boot));
  EXPECT_EQ(error, "Could not set state COM3") << "replaced, not appended";
  EXPECT_FALSE(line.IsHeld());

  // Faults stay set until cleared, so each step resets them to meet just its own.
  line.faults = {};
  line.faults.writeFails = true;
  EXPECT_FALSE(SetMonitorMode(error, MonitorMode::Test));
  EXPECT_EQ(error, "Could not write to port COM3");

  line.faults = {};
  // The limit applies to each write: the three-byte probe passes whole, while a longer message is
  // cut and counts as failed.
  line.faults.writeLimit = 3;  // the probe goes through, the mode message does not
  EXPECT_FALSE(SetMonitorMode(error, MonitorMode::Test));
  EXPECT_EQ(error, "No data written to port COM3");
  EXPECT_FALSE(line.IsHeld());

  // The monitor passes the probe, but its switch command ("&XB\n" and so on) does not get
  // through: a failed switch with the write's error text, and no SysEx message instead.
  const std::pair<MonitorMode, const char*> switches[] = {
      {MonitorMode::Boot, "&XB"}, {MonitorMode::Test, "&XT"}, {MonitorMode::Application, "&XA"}};
  // The write limit of 3 is still in force, so of the four bytes of "&XB\n" the line feed is lost.
  for (const auto& [mode, cut] : switches) {
    SCOPED_TRACE(cut);
    peer.ThenText(">T1\r\n");
    const size_t before = line.HostBytes().size();
    // The expected text equals the one left by the step before, so without this a call that set no
    // error would pass.
    error.clear();
    EXPECT_FALSE(SetMonitorMode(error, mode));
    EXPECT_EQ(error, "No data written to port COM3");
    const Bytes host = line.HostBytes();
    EXPECT_EQ(Bytes(host.begin() + static_cast<long>(before), host.end()), Concat({kProbe, TextBytes(cut)}))
        << "the probe, then the three bytes the line let through";
    EXPECT_FALSE(line.IsHeld());
  }
}

// F0, any, 67, serial (4 x 7 bits), model, position, N, N x (kind, major, minor)
const Bytes kIdentityExample = {0xF0, 0x7F, 0x67, 0x00, 0x00, 0x01, 0x02, 0x21, 0x05, 0x04, 0x00, 0x01,
                                0x00, 0x01, 0x01, 0x02, 0x02, 0x03, 0x00, 0x03, 0x01, 0x05, 0xF7};

// The four outputs of an identity reading. Kind 0xFF marks a slot that was not written; zero would
// not do, as kind 0 occurs in real entries.
struct Destinations {
  int32_t position = 0;
  int32_t serial = 0;
  int32_t model = 0;
  VersionEntry versions[kVersionSlots] = {};
  Destinations() {
    for (VersionEntry& v : versions) v = {0xFF, 0, 0};
  }
  // Goes by g_portName and opens the port itself, unlike QueryIdentity, which is handed an open
  // one.
  bool Read() { return ReadMonitorIdentity(position, versions, serial, model); }
};

TEST_F(MonitorProtocolTest, IdentityExample) {
  peer.Then(kIdentityExample);
  Destinations d;
  ASSERT_TRUE(d.Read());
  EXPECT_EQ(line.HostBytes(), kIdentityRequest);
  // Serial bytes 00 00 01 02 give 1 * 128 + 2 = 130.
  EXPECT_EQ(d.serial, 130);
  EXPECT_EQ(d.model, 33);
  EXPECT_EQ(d.position, 5);
  const VersionEntry expected[4] = {{0, 1, 0}, {1, 1, 2}, {2, 3, 0}, {3, 1, 5}};
  for (size_t i = 0; i < kVersionSlots; ++i) {
    const VersionEntry want = i < 4 ? expected[i] : VersionEntry{0xFF, 0, 0};
    EXPECT_EQ(d.versions[i].kind, want.kind) << i;
    EXPECT_EQ(d.versions[i].major, want.major) << i;
    EXPECT_EQ(d.versions[i].minor, want.minor) << i;
  }
  EXPECT_EQ(clock.NowMs(), 10u + 500u);
  EXPECT_FALSE(line.IsHeld());
}

TEST_F(MonitorProtocolTest, IdentityDecoding) {
  struct Case {
    const char* label;
    Bytes reply;
    bool ok;
    int32_t serial;
    size_t slotsWritten;
  };
  // The announced count and the entry bytes are set apart from each other, so a reply can promise
  // more entries than it holds. The first byte of each entry is kind 3, which the slot check below
  // looks for.
  auto reply = [](const Bytes& serial, uint8_t n, size_t entryBytes) {
    Bytes r = {0xF0, 0x00, 0x67};
    for (uint8_t b : serial) r.push_back(b);
    r.push_back(0x03);  // model
    r.push_back(0x01);  // position
    r.push_back(n);
    for (size_t i = 0; i < entryBytes; ++i) r.push_back(static_cast<uint8_t>(i % 3 == 0 ? 3 : i));
    return r;
  };
  // Two entries need six bytes, so five fail the whole reply and not even the complete first entry
  // is stored. Counts of 12 and 200 are both cut to ten entries, for which 30 bytes are enough.
  // Serial bytes are not masked to 7 bits: 0x80 and 0xFF give 16384 + 255 = 16639.
  const Case cases[] = {
      {"largest 28-bit serial", reply({0x7F, 0x7F, 0x7F, 0x7F}, 0, 0), true, (1 << 28) - 1, 0},
      {"serial bytes 01 02 03 04", reply({1, 2, 3, 4}, 0, 0), true, (1 << 21) + (2 << 14) + (3 << 7) + 4, 0},
      {"serial bytes taken whole", reply({0, 0, 0x80, 0xFF}, 0, 0), true, (0x80 << 7) | 0xFF, 0},
      {"echo of the request", {0xF0, 0x7F, 0x66, 0x6E, 0xF7}, false, 0, 0},
      {"not SysEx", TextBytes(">T1\r\n"), false, 0, 0},
      {"header cut short", Bytes{0xF0, 0x7F, 0x67, 0, 0, 1}, false, 0, 0},
      {"entries cut short", reply({0, 0, 0, 9}, 2, 5), false, 0, 0},
      {"N above ten: first ten stored", reply({0, 0, 0, 9}, 12, 30), true, 9, 10},
      {"N above ten needs only ten entries", reply({0, 0, 0, 9}, 200, 30), true, 9, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    peer.Then(c.reply);
    Destinations d;
    // No reply here decodes to -7, so a failed reading that wrote anything would show.
    d.position = d.serial = d.model = -7;
    EXPECT_EQ(d.Read(), c.ok);
    EXPECT_EQ(d.serial, c.ok ? c.serial : -7);
    EXPECT_EQ(d.model, c.ok ? 3 : -7);
    EXPECT_EQ(d.position, c.ok ? 1 : -7);
    for (size_t i = 0; i < kVersionSlots; ++i) EXPECT_EQ(d.versions[i].kind, i < c.slotsWritten ? 3 : 0xFF) << i;
  }
}

TEST_F(MonitorProtocolTest, StaleBytesOfAnEarlierReplyAreNeverDecoded) {
  SerialPort port;
  port.Open("COM3");
  MonitorProtocol protocol;
  Destinations d;
  peer.Then(kIdentityExample);
  ASSERT_TRUE(protocol.QueryIdentity(port, d.position, d.versions, d.serial, d.model));
  // The same protocol object, now answered by a reply that stops after the header: the
  // receive buffer still holds the entries of the first reply behind it.
  Bytes cut(kIdentityExample.begin(), kIdentityExample.begin() + 12);
  // Twelve bytes: the ten up to and including N, then two of the first entry. N still says 4, so
  // twelve entry bytes are due, and only the length of this reply tells that they did not come.
  peer.Then(cut);
  Destinations second;
  EXPECT_FALSE(protocol.QueryIdentity(port, second.position, second.versions, second.serial, second.model));
  // The cut reply does carry serial 130; zero shows that nothing is stored before the whole reply
  // has been checked.
  EXPECT_EQ(second.serial, 0);
  EXPECT_EQ(second.versions[0].kind, 0xFF);
}

TEST_F(MonitorProtocolTest, IdentityFailuresLeaveDestinations) {
  // Sentinels that no decoding gives, so that any write to a destination shows.
  Destinations d;
  d.position = d.serial = d.model = -7;
  for (VersionEntry& v : d.versions) v = {0xAB, 0xCD, 0xEF};
  auto expectUntouched = [&d] {
    EXPECT_EQ(d.position, -7);
    EXPECT_EQ(d.serial, -7);
    EXPECT_EQ(d.model, -7);
    for (const VersionEntry& v : d.versions) {
      EXPECT_EQ(v.kind, 0xAB);
      EXPECT_EQ(v.major, 0xCD);
      EXPECT_EQ(v.minor, 0xEF);
    }
  };
  std::strcpy(g_portName, "COM4");
  EXPECT_FALSE(d.Read()) << "port that does not open";
  expectUntouched();
  EXPECT_TRUE(line.HostBytes().empty());
  std::strcpy(g_portName, "COM3");
  EXPECT_FALSE(d.Read()) << "silent monitor";
  // This is the clock's total, so the port that did not open took no virtual time.
  EXPECT_EQ(clock.NowMs(), 4515u);
  expectUntouched();
  EXPECT_FALSE(line.IsHeld());

  // A request that cannot be written is still followed by the read.
  line.faults.writeFails = true;
  const uint64_t start = clock.NowMs();
  EXPECT_FALSE(d.Read());
  // The same 4515 ms as for a silent monitor, which shows that the read ran its full time-out
  // after the failed write.
  EXPECT_EQ(clock.NowMs() - start, 4515u);
  expectUntouched();
}

}  // namespace
