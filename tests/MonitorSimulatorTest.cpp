#include "MonitorSimulator.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Clock.h"
#include "MonitorProtocol.h"
#include "Scenario.h"
#include "ScriptedPeer.h"
#include "SerialPort.h"
#include "VirtualLine.h"

#ifndef VELTRASK_SCENARIO_DIR
#error VELTRASK_SCENARIO_DIR must name sim/scenarios
#endif

namespace {

// A text exchange against a prompt monitor: 20 ms reply delay, then the 500 ms interval.
constexpr uint64_t kExchange = 20 + 500;
// A text command the monitor does not take: the whole read limit for 40 bytes.
constexpr uint64_t kSilentText = 4000 + 40;
// An identity request left unanswered: the whole read limit for 515 bytes.
constexpr uint64_t kSilentIdentity = 4000 + 515;

Scenario With(std::initializer_list<std::pair<const char*, const char*>> settings) {
  Scenario scenario;
  for (const auto& [key, value] : settings) {
    std::string error;
    EXPECT_TRUE(ApplyScenarioSetting(scenario, key, value, error)) << key << ": " << error;
  }
  return scenario;
}

// The simulated monitor as COM3 on a virtual line and clock.
class MonitorSimulatorTest : public ::testing::Test {
 protected:
  MonitorSimulatorTest() { Attach(Scenario()); }

  void Attach(const Scenario& scenario) {
    monitor = std::make_unique<MonitorSimulator>(scenario);
    line = std::make_unique<VirtualLine>(clock, monitor.get());
    line->AddName("COM3");
    scope.Attach(*line);
  }

  // Virtual milliseconds that `step` takes.
  template <typename F>
  uint64_t Took(F step) {
    const uint64_t start = clock.NowMs();
    step();
    return clock.NowMs() - start;
  }

  VirtualClock clock;
  std::unique_ptr<MonitorSimulator> monitor;
  std::unique_ptr<VirtualLine> line;
  VirtualLinkScope scope{clock, "COM3"};
};

struct Identity {
  int32_t position = -1;
  int32_t serial = -1;
  int32_t model = -1;
  VersionEntry versions[kVersionSlots];
  Identity() {
    for (VersionEntry& v : versions) v = {0xFF, 0, 0};
  }
  bool Read() { return ReadMonitorIdentity(position, versions, serial, model); }
};

TEST_F(MonitorSimulatorTest, HealthyMonitorThroughTheWholeSequence) {
  std::string error;
  // Application mode takes no text: the probe costs its whole limit, then the SysEx switch.
  EXPECT_EQ(Took([&] { EXPECT_TRUE(SetMonitorMode(error, MonitorMode::Boot)); }), kSilentText);
  EXPECT_EQ(monitor->Mode(), MonitorMode::Boot);
  EXPECT_EQ(line->HostBytes(), Concat({TextBytes("&H\n"), kBootMessage}));

  Identity id;
  EXPECT_EQ(Took([&] { EXPECT_TRUE(id.Read()); }), kExchange);
  EXPECT_EQ(id.serial, 123456);
  EXPECT_EQ(id.model, 21);
  EXPECT_EQ(id.position, 1);
  const VersionEntry expected[] = {{0, 1, 0}, {1, 1, 2}, {2, 3, 0}, {3, 1, 5}, {0xFF, 0, 0}};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE("slot " + std::to_string(i));
    EXPECT_EQ(id.versions[i].kind, expected[i].kind);
    EXPECT_EQ(id.versions[i].major, expected[i].major);
    EXPECT_EQ(id.versions[i].minor, expected[i].minor);
  }

  // Boot mode takes no text either.
  EXPECT_EQ(Took([&] { EXPECT_TRUE(SetMonitorMode(error, MonitorMode::Test)); }), kSilentText);
  EXPECT_EQ(monitor->Mode(), MonitorMode::Test);

  // The parameter read-out: probe and 49 queries over one opening, every reply as scenario says.
  {
    SerialPort port;
    port.Open(g_portName);
    ASSERT_EQ(port.ErrorText(), "");
    MonitorProtocol protocol;
    EXPECT_EQ(Took([&] { EXPECT_TRUE(protocol.ProbeTextMode(port)); }), kExchange);
    const Scenario defaults;
    const uint64_t took = Took([&] {
      for (int i = 0; i < kMonitorParameterCount; ++i) {
        SCOPED_TRACE("FE" + std::to_string(i));
        EXPECT_TRUE(protocol.SendTextCommand(("FE" + std::to_string(i)).c_str(), port));
        EXPECT_EQ(protocol.ReplyText(), defaults.parameters[i]);
      }
    });
    EXPECT_EQ(took, kMonitorParameterCount * kExchange);
  }

  // Test mode takes text: probe and "XA", both answered.
  const size_t before = line->HostBytes().size();
  EXPECT_EQ(Took([&] { EXPECT_TRUE(SetMonitorMode(error, MonitorMode::Application)); }), 2 * kExchange);
  EXPECT_EQ(monitor->Mode(), MonitorMode::Application);
  const Bytes host = line->HostBytes();
  EXPECT_EQ(Bytes(host.begin() + static_cast<std::ptrdiff_t>(before), host.end()), TextBytes("&H\n&XA\n"));
  EXPECT_EQ(error, "");
}

TEST_F(MonitorSimulatorTest, IdentityIsGivenInBootModeOnly) {
  struct Case {
    const char* label;
    const char* startMode;
    bool answered;
  };
  const Case cases[] = {
      {"boot", "boot", true},
      {"test", "test", false},
      {"application", "application", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Attach(With({{"start_mode", c.startMode}}));
    Identity id;
    bool ok = false;
    const uint64_t took = Took([&] { ok = id.Read(); });
    EXPECT_EQ(ok, c.answered);
    EXPECT_EQ(took, c.answered ? kExchange : kSilentIdentity);
    EXPECT_EQ(id.serial, c.answered ? 123456 : -1) << "a failed query writes nothing";
  }
}

TEST_F(MonitorSimulatorTest, TextInAllModesSwitchesByText) {
  Attach(With({{"text_in_all_modes", "yes"}}));
  std::string error;
  EXPECT_EQ(Took([&] { EXPECT_TRUE(SetMonitorMode(error, MonitorMode::Boot)); }), 2 * kExchange);
  EXPECT_EQ(line->HostBytes(), TextBytes("&H\n&XB\n"));
  EXPECT_EQ(monitor->Mode(), MonitorMode::Boot);
}

// The simulator's own parsing, fed directly: messages split anywhere, several in one piece,
// noise between them, and SysEx that must be refused.
TEST(MonitorSimulatorReceive, FramingAndChecksums) {
  const Bytes stream = Concat({TextBytes("xx&H\n"), kTestMessage, TextBytes("\r&H\n")});
  // Application mode ignores the first probe; the mode message takes it to Test, where the
  // second probe is answered.
  for (size_t split = 0; split <= stream.size(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    MonitorSimulator monitor;
    std::vector<PeerChunk> chunks = monitor.Receive(stream.data(), split);
    std::vector<PeerChunk> rest = monitor.Receive(stream.data() + split, stream.size() - split);
    chunks.insert(chunks.end(), rest.begin(), rest.end());
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].delayMs, 20u);
    EXPECT_EQ(chunks[0].bytes, TextBytes(">TEST\r\n"));
    EXPECT_EQ(monitor.Mode(), MonitorMode::Test);
  }

  struct Case {
    const char* label;
    Bytes message;
    MonitorMode mode;
  };
  const Case cases[] = {
      {"valid Boot message", kBootMessage, MonitorMode::Boot},
      // checksum 0x0D belongs to mode 2
      {"wrong checksum", {0xF0, 0x7F, 0x64, 0x01, 0x6F, 0x0D, 0xF7}, MonitorMode::Application},
      // mode 4 with its right checksum 0x07
      {"no such mode", {0xF0, 0x7F, 0x64, 0x04, 0x6F, 0x07, 0xF7}, MonitorMode::Application},
      {"status byte inside", {0xF0, 0x7F, 0x64, 0x81, 0x6F, 0x0C, 0xF7}, MonitorMode::Application},
      {"restarted by a new start byte", Concat({{0xF0, 0x7F}, kBootMessage}), MonitorMode::Boot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MonitorSimulator monitor;
    EXPECT_TRUE(monitor.Receive(c.message.data(), c.message.size()).empty()) << "no reply to a mode message";
    EXPECT_EQ(monitor.Mode(), c.mode);
  }
}

TEST(MonitorSimulatorReceive, LogTellsWhatHappened) {
  MonitorSimulator monitor;
  const Bytes stream = Concat({TextBytes("&H\n"), kTestMessage, TextBytes("&XA\n")});
  monitor.Receive(stream.data(), stream.size());
  EXPECT_EQ(monitor.Log(),
            "<- &H\n"
            "   no answer: text commands are not taken in Application mode\n"
            "<- F0 7F 64 02 6F 0D F7\n"
            "   now in Test mode\n"
            "<- &XA\n"
            "-> +20ms >OK\\r\\n\n"
            "   now in Application mode\n");
  monitor.ClearLog();
  EXPECT_EQ(monitor.Log(), "");
}

TEST(MonitorSimulatorReceive, IdentityReplyBytes) {
  Scenario s;
  s.serialNumber = 130;
  s.modelCode = 33;
  s.positionCode = 5;
  // F0, any, 67, serial 00 00 01 02, model, position, N, 4 x (kind, major, minor),
  // checksum (xor of the 22 bytes before it + 24) mod 128, F7
  const Bytes expected = {0xF0, 0x7F, 0x67, 0x00, 0x00, 0x01, 0x02, 0x21, 0x05, 0x04, 0x00, 0x01,
                          0x00, 0x01, 0x01, 0x02, 0x02, 0x03, 0x00, 0x03, 0x01, 0x05, 0x66, 0xF7};
  EXPECT_EQ(MonitorSimulator::IdentityReply(s), expected);

  uint8_t x = 0;
  for (size_t i = 0; i + 2 < expected.size(); ++i) x ^= expected[i];
  EXPECT_EQ(expected[22], (x + expected.size()) % 128) << "the table's checksum is the host's rule";

  s.startMode = MonitorMode::Boot;
  MonitorSimulator monitor(s);
  std::vector<PeerChunk> chunks = monitor.Receive(kIdentityRequest.data(), kIdentityRequest.size());
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].bytes, expected);

  // A request with a wrong checksum is no request.
  const Bytes wrong = {0xF0, 0x7F, 0x66, 0x6F, 0xF7};
  EXPECT_TRUE(monitor.Receive(wrong.data(), wrong.size()).empty());
}

// Faults, each seen as the host sees it on the virtual line.
TEST_F(MonitorSimulatorTest, ReplyFaults) {
  struct Case {
    const char* label;
    Scenario scenario;
    const char* command;
    bool ok;           // SendTextCommand's result
    std::string text;  // its reply text
    uint64_t took;
  };
  const Case cases[] = {
      {"silent", With({{"silent", "true"}, {"start_mode", "test"}}), "H", false, "", kSilentText},
      {"lower-case probe reply", With({{"start_mode", "test"}, {"probe_reply", "tEST"}}), "H", true, "tEST", kExchange},
      {"control byte at index 1", With({{"start_mode", "test"}, {"insert", "1:0x01"}}), "H", true, "", kExchange},
      {"byte above 0x7F ends the text", With({{"start_mode", "test"}, {"param.1", "12\\x80 34"}}), "FE1", true, "12",
       kExchange},
      // ">0", NUL, "x1F"
      {"NUL ends the text", With({{"start_mode", "test"}, {"insert", "2:0x00"}}), "FE8", true, "0", kExchange},
      {"reply without a number", With({{"start_mode", "test"}, {"param.5", "zz"}}), "FE5", true, "zz", kExchange},
      {"unknown command", With({{"start_mode", "test"}}), "FE49", true, "?", kExchange},
      // ">TEST\r\n" in pieces of 2 at 20, 320, 620 and 920 ms: below the interval, one read
      {"gaps below the interval", With({{"start_mode", "test"}, {"gap_ms", "300"}}), "H", true, "TEST", 920 + 500},
      // the read ends 500 ms after the first piece, ">TE"
      {"gaps beyond the interval", With({{"start_mode", "test"}, {"gap_ms", "600"}, {"piece_bytes", "3"}}), "H", true,
       "TE", kExchange},
      // 40 bytes fill the read at once
      {"flood", With({{"flood", "100000"}}), "H", true, "123456789012345678901234567890123456789", 20},
      {"slow monitor", With({{"start_mode", "test"}, {"reply_delay_ms", "3000"}}), "H", true, "TEST", 3500},
      {"other lead byte", With({{"start_mode", "test"}, {"lead_byte", "\\x00"}}), "H", true, "TEST", kExchange},
      // ">TEST\r" and nothing after the carriage return
      {"carriage return alone", With({{"start_mode", "test"}, {"line_end", "\\r"}}), "H", true, "TEST", kExchange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Attach(c.scenario);
    SerialPort port;
    port.Open("COM3");
    MonitorProtocol protocol;
    bool ok = false;
    EXPECT_EQ(Took([&] { ok = protocol.SendTextCommand(c.command, port); }), c.took);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(protocol.ReplyText(), c.text);
  }
}

TEST_F(MonitorSimulatorTest, IdentityFaults) {
  struct Case {
    const char* label;
    Scenario scenario;
    bool ok;
    uint64_t took;
  };
  const Case cases[] = {
      {"no identity", With({{"start_mode", "boot"}, {"no_identity", "true"}}), false, kSilentIdentity},
      {"echo: byte 2 is 0x66", With({{"start_mode", "boot"}, {"identity_echo", "true"}}), false, kExchange},
      // 13 bytes: the header and one of the four entries it announces
      {"cut short", With({{"start_mode", "boot"}, {"identity_length", "13"}}), false, kExchange},
      {"twelve entries", With({{"start_mode", "boot"}, {"identity_entries", "12"}}), true, kExchange},
      {"no entries", With({{"start_mode", "boot"}, {"versions", ""}}), true, kExchange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Attach(c.scenario);
    Identity id;
    bool ok = false;
    EXPECT_EQ(Took([&] { ok = id.Read(); }), c.took);
    EXPECT_EQ(ok, c.ok);
  }

  const Scenario twelve = With({{"identity_entries", "12"}});
  const Bytes reply = MonitorSimulator::IdentityReply(twelve);
  ASSERT_EQ(reply.size(), 10u + 3 * 12 + 2);
  EXPECT_EQ(reply[9], 12);
  // entries 4 to 11 are padding 3:9.<i>; the last is 3:9.11
  EXPECT_EQ(Bytes(reply.end() - 5, reply.end() - 2), (Bytes{3, 9, 11}));
  EXPECT_EQ(MonitorSimulator::IdentityReply(With({{"identity_echo", "true"}}))[2], 0x66);
}

TEST_F(MonitorSimulatorTest, StopAndHangUpDuringTheReadout) {
  // Rows 0 to 2 answered, then nothing: every later row waits for its time-out.
  Attach(With({{"start_mode", "test"}, {"stop_after_row", "2"}}));
  {
    SerialPort port;
    port.Open("COM3");
    MonitorProtocol protocol;
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE("FE" + std::to_string(i));
      bool ok = false;
      const uint64_t took = Took([&] { ok = protocol.SendTextCommand(("FE" + std::to_string(i)).c_str(), port); });
      EXPECT_EQ(ok, i <= 2);
      EXPECT_EQ(took, i <= 2 ? kExchange : kSilentText);
    }
    EXPECT_EQ(port.ErrorText(), "No answer from port COM3");
  }
  EXPECT_EQ(monitor->RowsAnswered(), (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(monitor->Stopped());

  // The line goes away 600 ms after the reply to row 1, while the read of row 2 waits.
  Attach(With({{"start_mode", "test"}, {"hangup_after_row", "1"}}));
  {
    SerialPort port;
    port.Open("COM3");
    MonitorProtocol protocol;
    EXPECT_TRUE(protocol.SendTextCommand("FE0", port));
    EXPECT_TRUE(protocol.SendTextCommand("FE1", port));
    const uint64_t rowOneReply = clock.NowMs() - 500;
    EXPECT_FALSE(protocol.SendTextCommand("FE2", port));
    EXPECT_EQ(clock.NowMs(), rowOneReply + 600);
    EXPECT_EQ(port.ErrorText(), "Could not read from port COM3");
    EXPECT_FALSE(protocol.SendTextCommand("FE3", port));
    EXPECT_EQ(port.ErrorText(), "Could not write to port COM3");
  }
  SerialPort again;
  again.Open("COM3");
  EXPECT_EQ(again.ErrorText(), "COM3 did not exist") << "a hung-up port does not open again";
}

TEST(ScenarioTest, SettingErrors) {
  struct Case {
    const char* label;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"unknown key", "bogus=1", "line 1: unknown key \"bogus\""},
      {"no equals sign", "# comment\n\nsilent\n", "line 3: expected key=value"},
      {"not a number", "reply_delay_ms=20ms", "line 1: bad value \"20ms\" for reply_delay_ms"},
      {"negative delay", "reply_delay_ms=-1", "line 1: bad value \"-1\" for reply_delay_ms"},
      {"serial beyond 28 bits", "serial=0x10000000", "line 1: bad value \"0x10000000\" for serial"},
      {"model beyond a byte", "model=256", "line 1: bad value \"256\" for model"},
      {"not a boolean", "silent=maybe", "line 1: bad value \"maybe\" for silent"},
      {"no such mode", "start_mode=sleep", "line 1: bad value \"sleep\" for start_mode"},
      {"row beyond 48", "param.49=1", "line 1: unknown key \"param.49\""},
      {"row with a leading zero", "param.07=1", "line 1: unknown key \"param.07\""},
      {"row out of range", "stop_after_row=49", "line 1: bad value \"49\" for stop_after_row"},
      {"version without minor", "versions=0:1.0,1:2", "line 1: bad value \"0:1.0,1:2\" for versions"},
      {"insert without byte", "insert=1", "line 1: bad value \"1\" for insert"},
      {"lead byte of two", "lead_byte=>>", "line 1: bad value \">>\" for lead_byte"},
      {"unknown escape", "probe_reply=T\\q", "line 1: bad value \"T\\q\" for probe_reply"},
      {"short hex escape", "param.0=\\x4", "line 1: bad value \"\\x4\" for param.0"},
      {"zero piece size", "piece_bytes=0", "line 1: bad value \"0\" for piece_bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Scenario scenario;
    std::string error;
    EXPECT_FALSE(ParseScenario(c.text, scenario, error));
    EXPECT_EQ(error, c.error);
  }

  // A refused setting, or a text with a bad line, leaves the scenario as it was.
  Scenario scenario;
  std::string error;
  EXPECT_FALSE(ApplyScenarioSetting(scenario, "versions", "0:1.0,x", error));
  EXPECT_EQ(scenario.versions.size(), 4u);
  EXPECT_FALSE(ParseScenario("silent=true\nbogus=1\n", scenario, error));
  EXPECT_FALSE(scenario.silent);

  EXPECT_FALSE(LoadScenario("no/such/file.conf", scenario, error));
  EXPECT_EQ(error, "no/such/file.conf: cannot be read");
}

TEST(ScenarioTest, ValuesAndRoundTrip) {
  Scenario s;
  std::string error;
  const char* text =
      "  probe_reply =  \\x20T#1 \\x80\\\\  # blanks around are trimmed, '#' after a blank starts a comment\n"
      "serial=0x0FFFFFFF\n"
      "start_mode=2\n"
      "insert=5:0x80, 1:1\n"
      "versions=7:2.10\n"
      "param.3=\n";
  ASSERT_TRUE(ParseScenario(text, s, error)) << error;
  EXPECT_EQ(s.probeReply, std::string(" T#1 \x80\\"));
  EXPECT_EQ(s.serialNumber, 0x0FFFFFFFu);
  EXPECT_EQ(s.startMode, MonitorMode::Test);
  ASSERT_EQ(s.inserts.size(), 2u);
  EXPECT_EQ(s.inserts[0].index, 1u) << "kept in ascending order";
  EXPECT_EQ(s.inserts[1].byte, 0x80);
  ASSERT_EQ(s.versions.size(), 1u);
  EXPECT_EQ(s.versions[0].minor, 10);
  EXPECT_EQ(s.parameters[3], "");

  // Written out and read back, the scenario is the same.
  Scenario back;
  ASSERT_TRUE(ParseScenario(FormatScenario(s), back, error)) << error;
  EXPECT_EQ(FormatScenario(back), FormatScenario(s));
  EXPECT_EQ(back.probeReply, s.probeReply);
}

TEST(ScenarioTest, CommittedScenarios) {
  const std::string dir = VELTRASK_SCENARIO_DIR;
  // healthy.conf is the default monitor, every key spelled out.
  Scenario healthy;
  healthy.silent = true;  // to be overwritten by the file
  std::string error;
  ASSERT_TRUE(LoadScenario(dir + "/healthy.conf", healthy, error)) << error;
  EXPECT_EQ(FormatScenario(healthy), FormatScenario(Scenario()));

  // Every other file there loads and describes a monitor that differs from the healthy one.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().filename() != "healthy.conf")
      files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    Scenario s;
    EXPECT_TRUE(LoadScenario((std::filesystem::path(dir) / file).string(), s, error)) << error;
    EXPECT_NE(FormatScenario(s), FormatScenario(Scenario())) << "a scenario that changes nothing";
  }
}

}  // namespace
