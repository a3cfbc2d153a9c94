// Fast reads (FastMode): a read ends with its reply, never later than the plain rule would end it,
// and a fast read-out gives what a normal one gives. All in virtual time.
#include <cstring>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "Clock.h"
#include "LinkFixture.h"
#include "MonitorProtocol.h"
#include "MonitorSimulator.h"
#include "ReadTiming.h"
#include "RecordingReadout.h"
#include "Scenario.h"
#include "TempFolder.h"
#include "TracingSerialDevice.h"

#ifndef VELTRASK_SCENARIO_DIR
#error VELTRASK_SCENARIO_DIR must name sim/scenarios
#endif

namespace {

constexpr Timeouts kLinkTimeouts{500, 1, 4000, 1, 100};  // as SerialPort sets them

// Installs fast mode for a test's duration.
class FastModeScope {
 public:
  explicit FastModeScope(uint32_t probeWindowMs = FastMode::kDefaultProbeWindowMs) {
    FastMode mode;
    mode.on = true;
    mode.probeWindowMs = probeWindowMs;
    SetFastMode(mode);
  }
  ~FastModeScope() { SetFastMode(FastMode()); }
};

// A far end's reply in timed pieces.
std::vector<PeerChunk> Chunks(std::initializer_list<std::pair<uint32_t, Bytes>> pieces) {
  std::vector<PeerChunk> chunks;
  for (const auto& [delay, bytes] : pieces) chunks.push_back({delay, bytes, false});
  return chunks;
}

Bytes Identity(const char* setting = nullptr, const char* value = nullptr) {
  Scenario s;
  std::string error;
  if (setting != nullptr) {
    EXPECT_TRUE(ApplyScenarioSetting(s, setting, value, error)) << error;
  }
  return MonitorSimulator::IdentityReply(s);
}

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct ReadResult {
  bool ok;
  Bytes bytes;
  uint64_t tookMs;
  ReadEnd why;
};

// One read of `length` bytes on a fresh virtual line whose far end answers a one-byte write with
// `chunks`; plain unless `end` asks for more.
ReadResult ReadOnce(const std::vector<PeerChunk>& chunks, size_t length, const ReplyEnd* end) {
  VirtualLineDevice line(kLinkTimeouts);
  EXPECT_TRUE(line.ready);
  EXPECT_TRUE(line.Ask(chunks));
  Bytes buffer(length, 0);
  size_t received = 0;
  ReadEnd why = ReadEnd::AllBytes;
  const bool ok = end ? line.device->ReadReply(buffer.data(), length, *end, received, why)
                      : line.device->Read(buffer.data(), length, received);
  buffer.resize(received);
  return {ok, buffer, line.clock.NowMs(), why};
}

TEST(FastReadTest, EndsWithTheReplyAndNeverLaterThanAPlainRead) {
  const ReplyShape kText = ReplyShape::TextLine;
  const ReplyShape kSysEx = ReplyShape::SysEx;
  const Bytes byTheByte = TextBytes(">TEST\r\n");
  std::vector<PeerChunk> trickle;
  for (uint8_t b : byTheByte) trickle.push_back({300, {b}, false});
  trickle[0].delayMs = 20;
  const Bytes identity = Identity();

  struct Case {
    const char* label;
    ReplyShape shape;
    uint32_t windowMs;
    std::vector<PeerChunk> far;
    size_t received;
    uint64_t tookMs;
    ReadEnd why;
    bool sameAsPlain;  // the plain read's text or identity is the same
  };
  const Case cases[] = {
      {"a text reply ends at its line feed", kText, 0, Chunks({{20, TextBytes(">TEST\r\n")}}), 7, 20,
       ReadEnd::ReplyComplete, true},
      {"after a carriage return the line feed is awaited", kText, 0,
       Chunks({{20, TextBytes(">TEST\r")}, {300, TextBytes("\n")}}), 7, 320, ReadEnd::ReplyComplete, true},
      {"a carriage return alone ends as a plain read", kText, 0, Chunks({{20, TextBytes(">TEST\r")}}), 6, 520,
       ReadEnd::Gap, true},
      {"bytes 300 ms apart are read whole", kText, 0, trickle, 7, 20 + 6 * 300, ReadEnd::ReplyComplete, true},
      // The plain read ends 500 ms after ">TE"; so does the fast one.
      {"a gap over the interval ends it where a plain read ends", kText, 0,
       Chunks({{20, TextBytes(">TE")}, {600, TextBytes("ST\r\n")}}), 3, 520, ReadEnd::Gap, true},
      {"a line feed as byte 0 is no line end", kText, 0, Chunks({{20, TextBytes("\n")}, {100, TextBytes("OK\r\n")}}), 5,
       120, ReadEnd::ReplyComplete, true},
      {"bytes after the line feed are left on the line", kText, 0,
       Chunks({{20, TextBytes(">OK\r\n")}, {100, TextBytes("zz")}}), 5, 20, ReadEnd::ReplyComplete, true},
      {"40 bytes without a line end fill the read", kText, 0, Chunks({{20, Bytes(40, 'A')}}), 40, 20, ReadEnd::AllBytes,
       true},
      {"silence takes the whole limit without a window", kText, 0, {}, 0, 4040, ReadEnd::TimeLimit, true},
      {"silence ends with the window", kText, 300, {}, 0, 300, ReadEnd::WindowOver, true},
      {"a reply within the window is read to its end", kText, 300, Chunks({{250, TextBytes(">TEST\r\n")}}), 7, 250,
       ReadEnd::ReplyComplete, true},
      // Outside the promise: a plain read would have taken this reply.
      {"a reply after the window is not awaited", kText, 300, Chunks({{400, TextBytes(">TEST\r\n")}}), 0, 300,
       ReadEnd::WindowOver, false},
      {"an identity reply ends at its F7", kSysEx, 0, Chunks({{20, identity}}), identity.size(), 20,
       ReadEnd::ReplyComplete, true},
      {"twelve entries: the F7 at the announced length", kSysEx, 0, Chunks({{20, Identity("identity_entries", "12")}}),
       10 + 36 + 2, 20, ReadEnd::ReplyComplete, true},
      {"a cut identity reply ends as a plain read", kSysEx, 0,
       Chunks({{20, Bytes(identity.begin(), identity.begin() + 13)}}), 13, 520, ReadEnd::Gap, true},
      {"stale bytes before the identity: the plain rule", kSysEx, 0, Chunks({{20, Join(TextBytes("\r\n"), identity)}}),
       identity.size() + 2, 520, ReadEnd::Gap, true},
      {"an identity reply in pieces 300 ms apart", kSysEx, 0,
       Chunks(
           {{20, Bytes(identity.begin(), identity.begin() + 5)}, {300, Bytes(identity.begin() + 5, identity.end())}}),
       identity.size(), 320, ReadEnd::ReplyComplete, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const size_t length = c.shape == kText ? 40 : MonitorProtocol::kSysExBufferSize;
    const ReplyEnd end{c.shape, c.windowMs};
    const ReadResult fast = ReadOnce(c.far, length, &end);
    const ReadResult plain = ReadOnce(c.far, length, nullptr);
    EXPECT_TRUE(fast.ok);
    EXPECT_EQ(fast.bytes.size(), c.received);
    EXPECT_EQ(fast.tookMs, c.tookMs);
    EXPECT_EQ(ReadEndText(fast.why), std::string(ReadEndText(c.why)));
    EXPECT_LE(fast.tookMs, plain.tookMs) << "a fast read waits longer than a plain one";
    if (!c.sameAsPlain) continue;
    if (c.shape == kText) {
      // The reply buffer as SendTextCommand holds it: zeros after the bytes.
      Bytes f = fast.bytes, p = plain.bytes;
      f.resize(40, 0);
      p.resize(40, 0);
      EXPECT_EQ(ExtractReplyText(f.data(), f.size()), ExtractReplyText(p.data(), p.size()));
    } else {
      MonitorIdentity fi, pi;
      const bool fok = DecodeIdentityReply(fast.bytes.data(), fast.bytes.size(), fi);
      EXPECT_EQ(fok, DecodeIdentityReply(plain.bytes.data(), plain.bytes.size(), pi));
      if (fok) {
        EXPECT_EQ(fi.serialNumber, pi.serialNumber);
      }
    }
  }
}

class FastLinkTest : public LinkFixture {
 protected:
  std::string Exchange(MonitorProtocol& protocol, SerialPort& port, const char* command) {
    protocol.SendTextCommand(command, port);
    return protocol.ReplyText();
  }
};

// A reply ended early may leave bytes that a plain read would have taken with it; they are
// dropped before the next command, and only then: after a read that ended by the plain rule the
// line stays as a normal read-out leaves it.
TEST_F(FastLinkTest, LeftOversAreDroppedOnlyAfterAnEarlyEnd) {
  struct Case {
    const char* label;
    bool fast;
    std::vector<PeerChunk> first;
    const char* secondText;  // the second exchange's reply text
  };
  const Case cases[] = {
      {"normal: the first read takes the stray bytes", false,
       Chunks({{20, TextBytes(">A\r\n")}, {100, TextBytes("zz")}}), "B"},
      {"fast: they are dropped before the next command", true,
       Chunks({{20, TextBytes(">A\r\n")}, {100, TextBytes("zz")}}), "B"},
      // The first read ends 500 ms after ">A"; the line end comes later and starts the next
      // read in both modes.
      {"normal: a late line end leads the next reply", false, Chunks({{20, TextBytes(">A")}, {600, TextBytes("\r\n")}}),
       ""},
      {"fast: the same, nothing dropped after a plain end", true,
       Chunks({{20, TextBytes(">A")}, {600, TextBytes("\r\n")}}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<FastModeScope> fast = c.fast ? std::make_unique<FastModeScope>() : nullptr;
    SerialPort port;
    port.Open("COM3");
    MonitorProtocol protocol;
    peer.ThenChunks(c.first);
    peer.ThenText(">B\r\n", 20);
    EXPECT_EQ(Exchange(protocol, port, "FE0"), "A");
    clock.SleepMs(1000);  // the stray bytes have come by the next command
    EXPECT_EQ(Exchange(protocol, port, "FE1"), c.secondText);
  }
}

// Only a mode switch's probe has a window: the probe before the parameter read-out, whose failure
// ends the read-out, waits the full limit.
TEST_F(FastLinkTest, OnlyTheSwitchProbeHasAWindow) {
  const Bytes kBootMessage = {0xF0, 0x7F, 0x64, 0x01, 0x6F, 0x0C, 0xF7};
  struct Case {
    const char* label;
    uint32_t windowMs;
    bool byText;  // the switch went by text command
    uint64_t tookMs;
  };
  const Case cases[] = {
      {"an answer after the window: switched by SysEx", 300, false, 300},
      {"a wider window takes it: switched by text", 1500, true, 1000 + 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FastModeScope fast(c.windowMs);
    ScriptedPeer slow;
    VirtualLine slowLine(clock, &slow);
    slowLine.AddName("COM3");
    SetSerialDeviceFactory(slowLine.Factory());
    slow.ThenText(">TEST\r\n", 1000);
    slow.ThenText(">OK\r\n", 1000);
    const uint64_t start = clock.NowMs();
    std::string error;
    EXPECT_TRUE(SetMonitorMode(error, MonitorMode::Boot));
    EXPECT_EQ(clock.NowMs() - start, c.tookMs);
    const Bytes sent = slowLine.HostBytes();
    const Bytes tail(sent.end() - std::min(sent.size(), kBootMessage.size()), sent.end());
    EXPECT_EQ(tail != kBootMessage, c.byText);
  }
  SetSerialDeviceFactory(line.Factory());

  FastModeScope fast;
  peer.ThenText(">TEST\r\n", 1000);
  SerialPort port;
  port.Open("COM3");
  MonitorProtocol protocol;
  const uint64_t start = clock.NowMs();
  EXPECT_TRUE(protocol.ProbeTextMode(port));
  EXPECT_EQ(clock.NowMs() - start, 1000u);
}

struct Press {
  ReadoutOutcome outcome;
  std::vector<std::string> statuses, info, parameters;
  std::string logName, log;
  uint64_t tookMs;
  Bytes hostBytes;
};

Press RunPress(const Scenario& scenario, bool fast) {
  VirtualClock clock;
  MonitorSimulator monitor(scenario);
  VirtualLine line(clock, &monitor);
  line.AddName("COM1");
  SetClock(&clock);
  SetSerialDeviceFactory(line.Factory());
  std::unique_ptr<FastModeScope> mode = fast ? std::make_unique<FastModeScope>() : nullptr;
  TempFolder folder;
  RecordingReadout readout;
  readout.m_nComPort = 1;
  readout.m_logFolder = folder.Str();
  readout.RunReadout();
  Press press{readout.Outcome(), readout.StatusTexts(), readout.info, readout.parameters, "", "",
              clock.NowMs(),     line.HostBytes()};
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    press.logName += entry.path().filename().string() + "\n";
    press.log += folder.Read(entry.path().filename().string());
  }
  SetSerialDeviceFactory(nullptr);
  SetClock(nullptr);
  return press;
}

// Every committed scenario but the flood (a million bytes an answer, over a pseudo-terminal in
// tests/fast_readout_pty_test.sh): the same outcome, texts, lines and log, never more time.
TEST(FastReadoutTest, EveryScenarioGivesWhatTheNormalReadoutGives) {
  int played = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VELTRASK_SCENARIO_DIR)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    Scenario scenario;
    std::string error;
    ASSERT_TRUE(LoadScenario(entry.path().string(), scenario, error)) << error;
    if (scenario.floodBytes > 0) continue;
    ++played;
    const Press normal = RunPress(scenario, false);
    const Press fast = RunPress(scenario, true);
    EXPECT_EQ(fast.outcome, normal.outcome);
    EXPECT_EQ(fast.statuses, normal.statuses);
    EXPECT_EQ(fast.info, normal.info);
    EXPECT_EQ(fast.parameters, normal.parameters);
    EXPECT_EQ(fast.logName, normal.logName);
    EXPECT_EQ(fast.log, normal.log);
    EXPECT_LE(fast.tookMs, normal.tookMs);
    // Within the fast mode's promise the wire carries the same commands; a monitor that answers
    // after the probe window is switched by SysEx instead.
    if (name != "late-test-mode.conf") {
      EXPECT_EQ(fast.hostBytes, normal.hostBytes);
    }
    if (name == "healthy.conf") {
      EXPECT_LE(fast.tookMs, 8000u);
      EXPECT_FALSE(normal.log.empty());
    }
  }
  EXPECT_GE(played, 16);
}

TEST(FastReadoutTest, ALateMonitorIsSwitchedBySysExWithTheSameLog) {
  Scenario late;
  std::string error;
  ASSERT_TRUE(LoadScenario(std::string(VELTRASK_SCENARIO_DIR) + "/late-test-mode.conf", late, error)) << error;
  const Press normal = RunPress(late, false);
  const Press fast = RunPress(late, true);
  const std::string normalWire(normal.hostBytes.begin(), normal.hostBytes.end());
  const std::string fastWire(fast.hostBytes.begin(), fast.hostBytes.end());
  EXPECT_EQ(normalWire.find("&XB\n"), 3u) << "normal: the probe is answered, the switch goes by text";
  EXPECT_EQ(fastWire.find("&XB\n"), std::string::npos) << "fast: the answer comes after the window";
  EXPECT_EQ(fastWire.compare(0, 10, std::string("&H\n\xF0\x7F\x64\x01\x6F\x0C\xF7", 10)), 0);
  EXPECT_EQ(fast.outcome, ReadoutOutcome::Done);
  EXPECT_EQ(fast.log, normal.log);
}

TEST_F(FastLinkTest, TraceTellsWhyEachReadEnded) {
  FastModeScope fast;
  std::FILE* trace = std::tmpfile();
  const uint64_t start = clock.NowMs();
  SetSerialDeviceFactory([&](const PortAddress& a) {
    return std::make_unique<TracingSerialDevice>(line.Factory()(a), trace, start, a.Text());
  });
  peer.Then({});                   // the switch probe: no answer
  peer.Then({});                   // the mode message
  peer.ThenText(">OK\r\nzz", 20);  // "zz" left over
  peer.ThenText(">A\r", 20);       // a carriage return alone
  std::string error;
  ASSERT_TRUE(SetMonitorMode(error, MonitorMode::Boot));
  {
    SerialPort port;
    port.Open("COM3");
    MonitorProtocol protocol;
    protocol.SendTextCommand("FE0", port);
    clock.SleepMs(100);
    protocol.SendTextCommand("FE1", port);
  }
  std::fseek(trace, 0, SEEK_SET);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, trace)) > 0;) text.append(buffer, n);
  std::fclose(trace);
  EXPECT_EQ(text,
            "[     0.000] open  COM3\n"
            "[     0.000] >     26 48 0A |&H.| \n"
            "[     0.300] <     no answer: window over\n"
            "[     0.300] >     F0 7F 64 01 6F 0C F7 |..d.o..| \n"
            "[     0.300] close COM3\n"
            "[     0.300] open  COM3\n"
            "[     0.300] >     26 46 45 30 0A |&FE0.| \n"
            "[     0.320] <     3E 4F 4B 0D 0A |>OK..| reply complete\n"
            "[     0.420] <     7A 7A |zz| left over, dropped\n"
            "[     0.420] >     26 46 45 31 0A |&FE1.| \n"
            "[     0.940] <     3E 41 0D |>A.| gap after last byte\n"
            "[     0.940] close COM3\n");
}

}  // namespace
