/*
 * Runs whole presses of the read-out against a simulated monitor on a virtual serial line and
 * checks the status texts with their times, the two lists, the log file and the bytes sent. A test
 * calls Attach to build the chain of monitor, peer and line, then Press, which runs the read-out
 * on the virtual clock. Faults come from the Scenario given to Attach or from the peer's hook
 * between two writes. The readout object outlives a press, so its lists carry over to the next
 * one, and several tests depend on that.
 */
#include <cstring>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "Clock.h"
#include "MonitorSimulator.h"
#include "Names.h"
#include "ReadoutRecord.h"
#include "RecordingReadout.h"
#include "ScriptedPeer.h"
#include "TempFolder.h"
#include "VirtualLine.h"

namespace {

// What the simulated monitor with its default scenario shows.
const std::vector<std::string> kHealthyInfo = {
    "Type:                Orv L50", "Name:                L Front", "Serial No.:          123456",
    "FPGA Ver.:           1.0",     "BOOT Ver.:           1.2",     "APPL Ver.:           1.5",
    "TEST Ver.:           3.0",
};

// Holds 54 lines: two heading lines, rows 0 to 15, three lines between the blocks, then rows 16 to
// 48. Row r is thus at index r + 2 in the first block and r + 5 in the second, e.g. row 30 at
// index 35. MonitorStopsAnsweringMidway and ExchangeGroupFailures count on this layout.
const std::vector<std::string> kHealthyParameters = {
    "Global parameters:",
    " ",
    " 0 Volume:           100",
    " 1 Setup:            1",
    " 2 Bass.Management:  0",
    " 3 Preset:           1",
    " 4 Preset Vol 1:     90",
    " 5 Preset Vol 2:     85",
    " 6 Preset Vol 3:     80",
    " 7 Not Used:         0",
    " 8 Multi Parameter:  0x1F",
    " 9 Mute:             0x00",
    "10 Load Preset:      0",
    "11 Store Preset:     0",
    "12 Word Clock:       1",
    "13 Analog Gain:      4",
    "14 Preset Lock:      0x00",
    "15 Parameter Lock:   0x01",
    " ",
    "Local parameters:",
    " ",
    "16 Parameter Lock:   0x01",
    "17 Test Sound:       0",
    "18 Delay:            12",
    "19 Calib. Vol.:      -3",
    "20 Relative Vol.:    0",
    "21 Clock Source:     2",
    "22 BQ Type 0:        0",
    "23 BQ Type 1:        1",
    "24 BQ Type 2:        0",
    "25 BQ Type 3:        2",
    "26 BQ Type 4:        0",
    "27 COM Errors:       0",
    "28 BQ Remote:        0",
    "29 Room Pos.:        1",
    "30 Sub Multi Param.: 0",
    "31 Sub BQ LFE:       0",
    "32 Sub Phase LFE:    0",
    "33 Sub Gain LFE:     0",
    "34 Sub Phase:        0",
    "35 Debug flag:       0x00",
    "36 :                 0",
    "37 :                 0",
    "38 Write counter:    57",
    "39 Calib. Tw Elec 1: 10 20",
    "40 Calib. Tw Elec 2: 10 15",
    "41 Calib. Tw Elec 3: 10 18",
    "42 Calib. Tw Elec 4: 10 16",
    "43 Calib. Wf Elec 1: 11 3 ",
    "44 Calib. Wf Elec 2: 11 5 ",
    "45 Calib. Wf Elec 3: 11 1 ",
    "46 Calib. Wf Elec 4: 11 4 ",
    "47 Calib. Tw Driver: 3  5 ",
    "48 Calib. Wf Driver: 2  240",
};

// Virtual times with the default scenario: replies start 20 ms after a command, and a read
// ends 500 ms after the last byte; a text command to a monitor that does not take text (not
// in Test mode) costs the whole read limit of 4000 + 40 ms.
constexpr uint64_t kExchange = 520;
// Also the cost of a query left unanswered in Test mode, see MonitorStopsAnsweringMidway.
constexpr uint64_t kSilentProbe = 4040;
// What an unanswered identity request costs; it differs from a silent probe, so the two must not
// be swapped in the sums.
constexpr uint64_t kSilentIdentity = 4515;

using Status = RecordingReadout::Status;
using Statuses = std::vector<Status>;

// Compared character by character, line feed included. The port number is fixed to the 3 that the
// fixture's constructor sets, so a test on another port has to spell out its own text.
const char* const kOpening3 = "Please wait.\nOpening Com port 3";
const char* const kBoot = "Please wait.\nSetting monitor in Boot mode";
const char* const kVersionInfo = "Please wait.\nReading monitor Version information";
// Expected when the identity request gets no answer, although the text speaks of the Boot mode;
// the press then goes on.
const char* const kBootError = "Error communicating with monitor.\nCouldn't set monitor in Boot mode";
const char* const kTest = "Please wait.\nSetting monitor in Test mode";
// Expected when the parameter read-out cannot open the port or its probe is refused, that is after
// the Test message has already been sent.
const char* const kTestError = "Error communicating with monitor.\nCouldn't set monitor in Test mode";
const char* const kApplication = "Please wait.\nSetting monitor in Application mode";
const char* const kStoring = "Please wait.\nStoring Configuration in log file";

// The 49 row texts, the first at `start`, one every `step` ms.
Statuses RowStatuses(uint64_t start, uint64_t step) {
  // Rows 0 to 15 are called Global and rows 16 to 48 Local. With start 13120 and step 520, row 16
  // is the first Local one, at 13120 + 16 * 520 = 21440.
  Statuses rows;
  for (int i = 0; i < 49; ++i)
    rows.push_back(
        {start + step * static_cast<uint64_t>(i),
         std::string("Please wait.\nReading ") + (i < 16 ? "Global" : "Local") + " parameter: " + kParameterNames[i]});
  return rows;
}

// Keeps the order of the parts, so that hand-written statuses and the generated rows can be
// compared as one sequence.
Statuses Join(std::initializer_list<Statuses> parts) {
  Statuses all;
  for (const Statuses& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Lines end in CR LF, with an empty line after the title and another between the lists. An empty
// info line still gives its CR LF, so an unidentified monitor keeps its seven lines in the file.
std::string LogText(const std::vector<std::string>& info, const std::vector<std::string>& parameters) {
  std::string text = "Orv Monitor Configuration:\r\n\r\n";
  for (const std::string& l : info) text += l + "\r\n";
  text += "\r\n";
  for (const std::string& l : parameters) text += l + "\r\n";
  return text;
}

// Frames each command as "&", the text and a bare line feed, e.g. {"H", "XA"} becomes "&H\n&XA\n".
std::string HostText(const std::vector<std::string>& commands) {
  std::string text;
  for (const std::string& c : commands) text += "&" + c + "\n";
  return text;
}

// What a full press sends: probe and SysEx Boot switch, identity request, probe and SysEx Test
// switch, probe and the 49 queries, probe and the text switch back.
Bytes FullPressBytes() {
  Bytes b = TextBytes("&H\n");
  b.insert(b.end(), kBootMessage.begin(), kBootMessage.end());
  b.insert(b.end(), kIdentityRequest.begin(), kIdentityRequest.end());
  const Bytes probe = TextBytes("&H\n");
  b.insert(b.end(), probe.begin(), probe.end());
  b.insert(b.end(), kTestMessage.begin(), kTestMessage.end());
  // The text commands from the third probe on: "H" before the queries, FE0 to FE48 without
  // padding, then "H" again before "XA". Every probe is repeated because each exchange group opens
  // the port anew and tests the text mode for itself.
  std::vector<std::string> commands = {"H"};
  for (int i = 0; i < 49; ++i) commands.push_back("FE" + std::to_string(i));
  commands.emplace_back("H");
  commands.emplace_back("XA");
  const Bytes rest = TextBytes(HostText(commands));
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

// Passes every write on to the simulated monitor and lets a test act after the n-th one
// (counted from 1), e.g. to make the port fail between two exchange groups.
class InterceptingPeer : public SerialPeer {
 public:
  explicit InterceptingPeer(SerialPeer& inner) : m_inner(inner) {}
  // May stay empty. It runs inside the write, so a fault set here is in force for whatever the
  // line does next.
  std::function<void(int)> afterWrite;
  std::vector<PeerChunk> Receive(const uint8_t* data, size_t length) override {
    // The monitor handles the write before the hook is called, and its reply is still passed on. A
    // fault after write 3 therefore leaves the identity reply whole and strikes at the Test
    // switch.
    std::vector<PeerChunk> reply = m_inner.Receive(data, length);
    ++m_writes;
    if (afterWrite) afterWrite(m_writes);
    return reply;
  }

 private:
  // Not owned; the inner peer has to live as long as this one.
  SerialPeer& m_inner;
  // Counts from the making of the peer, not from the start of a press. A new Attach starts at 0
  // again, a second Press on the same peer counts on.
  int m_writes = 0;
};

// Shared set-up of the tests: virtual clock, simulated monitor, line, log folder and the read-out
// under test. Nothing is attached until a test calls Attach, which may be called again to put a
// new monitor in place of the old one while the read-out keeps its state.
class ReadoutSequenceTest : public ::testing::Test {
 protected:
  ReadoutSequenceTest() {
    readout.m_nComPort = 3;
    readout.m_logFolder = folder.Str();
  }

  // Attaches a monitor of `scenario` as COM3.
  void Attach(const Scenario& scenario = Scenario()) {
    // Built from the monitor outwards, as each object takes a pointer or reference to the one made
    // before it. Attaching to the scope comes last, when the line already answers to its name.
    monitor = std::make_unique<MonitorSimulator>(scenario);
    peer = std::make_unique<InterceptingPeer>(*monitor);
    line = std::make_unique<VirtualLine>(clock, peer.get());
    line->AddName("COM3");
    scope.Attach(*line);
  }

  // Runs one press from virtual time 0, so that status times are relative to the press.
  void Press() {
    // The clock is then well past 0 when the press starts, so the times recorded are absolute and
    // are turned into offsets from base afterwards.
    clock.SleepMs(60000);
    base = clock.NowMs();
    // Only the statuses are cleared. The lists, parameterRows and parameterRepaints go on from the
    // press before, so a test that counts rows or repaints has to do so after its first press.
    readout.statuses.clear();
    readout.RunReadout();
    for (Status& s : readout.statuses) s.timeMs -= base;
  }

  void ExpectStatuses(const Statuses& expected) {
    // Guards the indexing below. A failed ASSERT leaves this helper only; the calling test goes on
    // with its next check.
    ASSERT_EQ(readout.statuses.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(readout.statuses[i].text, expected[i].text) << "status " << i;
      EXPECT_EQ(readout.statuses[i].timeMs, expected[i].timeMs) << "status " << i << ": " << expected[i].text;
    }
  }

  // Members are destroyed in reverse order, so the clock has to stay first, and monitor, peer and
  // line in this order: the line points to the peer and the peer refers to the monitor. The scope
  // is declared after the line and therefore ends before it.
  VirtualClock clock;
  std::unique_ptr<MonitorSimulator> monitor;
  std::unique_ptr<InterceptingPeer> peer;
  std::unique_ptr<VirtualLine> line;
  VirtualLinkScope scope{clock};
  TempFolder folder;
  RecordingReadout readout;
  // Virtual time at which the latest press started.
  uint64_t base = 0;
};

// Times of a full press with the default scenario.
constexpr uint64_t kInfoAt = kSilentProbe + 2000;                            // Boot switch, pause
// 4040 + 2000 = 6040 for the version text, plus 520 for the identity reply gives 6560.
constexpr uint64_t kTestAt = kInfoAt + kExchange;                            // identity reply
// 6560 + 4040 + 2000 + 520 = 13120. The first probe is silent, as the monitor is not in Test mode
// yet; the second one is answered and costs a plain exchange.
constexpr uint64_t kFirstRowAt = kTestAt + kSilentProbe + 2000 + kExchange;  // Test switch, pause, probe
// 13120 + 49 * 520 = 38600, as each row costs one answered exchange.
constexpr uint64_t kApplicationAt = kFirstRowAt + 49 * kExchange;
// 38600 + 1040 + 1000 = 40640. In Test mode both the probe and "XA" are answered, so neither runs
// into the read limit.
constexpr uint64_t kStoringAt = kApplicationAt + 2 * kExchange + 1000;  // probe, "XA", pause

// The reference press without faults. It pins the whole sequence at once: texts and times, both
// lists, the file, the exact bytes and the mode the monitor is left in.
TEST_F(ReadoutSequenceTest, FullReadout) {
  Attach();
  Press();
  ExpectStatuses(Join({{{0, kOpening3}, {0, kBoot}, {kInfoAt, kVersionInfo}, {kTestAt, kTest}},
                       RowStatuses(kFirstRowAt, kExchange),
                       {{kApplicationAt, kApplication},
                        {kStoringAt, kStoring},
                        {kStoringAt + 1000, "Done.\nLog file Orv L50 123456.txt stored"}}}));
  EXPECT_EQ(readout.Outcome(), ReadoutOutcome::Done);
  EXPECT_EQ(readout.info, kHealthyInfo);
  EXPECT_EQ(readout.parameters, kHealthyParameters);
  EXPECT_EQ(readout.parameterRepaints, 49);
  // Each row is announced just before its status text, which follows the four before the rows.
  ASSERT_EQ(readout.parameterRows.size(), 49u);
  for (int row = 0; row < 49; ++row)
    EXPECT_EQ(readout.parameterRows[static_cast<size_t>(row)], std::make_pair(row, size_t{4} + row));
  EXPECT_STREQ(g_portName, "COM3");
  EXPECT_STREQ(readout.m_szLogFileName, "Orv L50 123456.txt");
  EXPECT_EQ(folder.Read("Orv L50 123456.txt"), LogText(kHealthyInfo, kHealthyParameters));
  EXPECT_EQ(line->HostBytes(), FullPressBytes());
  EXPECT_EQ(monitor->Mode(), MonitorMode::Application);
  // The five groups are the Boot switch, the identity request, the Test switch, the probe with its
  // 49 queries, and the switch back to Application mode.
  EXPECT_EQ(line->OpenCount(), 5) << "one opening per exchange group";
  EXPECT_FALSE(line->IsHeld());
}

// The limits are tested just outside, with 0 and 10, and with a negative number. The number is
// refused before a port is touched, so the error comes at time 0 and the port name is expected to
// stay "COM1".
TEST_F(ReadoutSequenceTest, PortNumberOutsideOneToNine) {
  for (int port : {0, 10, -1}) {
    SCOPED_TRACE(port);
    Attach();
    // A device of that name would open: the press must not even make one.
    line->AddName("COM" + std::to_string(port));
    int devicesMade = 0;
    // Counts the call and passes it on to the line's own factory, so a device would really open if
    // the read-out asked for one.
    SetSerialDeviceFactory([&devicesMade, factory = line->Factory()](const PortAddress& address) {
      ++devicesMade;
      return factory(address);
    });
    readout.m_nComPort = port;
    Press();
    EXPECT_EQ(devicesMade, 0);
    EXPECT_EQ(line->OpenCount(), 0);
    const std::string n = std::to_string(port);
    ExpectStatuses({{0, "Please wait.\nOpening Com port " + n}, {0, "Error opening Com port " + n}});
    EXPECT_EQ(readout.Outcome(), ReadoutOutcome::BadPortNumber);
    EXPECT_STREQ(g_portName, "COM1");
    EXPECT_TRUE(line->HostBytes().empty());
  }
}

// The second press fails at the first opening, before anything is read. The lists must then still
// hold the result of the first press rather than be emptied.
TEST_F(ReadoutSequenceTest, MissingPortKeepsThePreviousLists) {
  Attach();
  Press();
  ASSERT_EQ(readout.Outcome(), ReadoutOutcome::Done);
  readout.m_nComPort = 5;
  Press();
  // All three texts carry time 0: a port that does not exist fails at once, without the wait of a
  // silent probe.
  ExpectStatuses({{0, "Please wait.\nOpening Com port 5"}, {0, kBoot}, {0, "COM5 did not exist"}});
  EXPECT_EQ(readout.Outcome(), ReadoutOutcome::BootSwitchFailed);
  EXPECT_STREQ(g_portName, "COM5");
  EXPECT_EQ(readout.info, kHealthyInfo);
  EXPECT_EQ(readout.parameters, kHealthyParameters);
}

// A read-out given an address (the console's --device) opens that address in every exchange
// group and still calls the port by its COM name.
TEST_F(ReadoutSequenceTest, GivenAddressIsOpenedUnderTheComName) {
  Attach();
  // Collects the address of each device made, in order. The vector must outlive the presses, as
  // the factory holds it by reference.
  std::vector<std::string> opened;
  SetSerialDeviceFactory([&opened, factory = line->Factory()](const PortAddress& address) {
    opened.push_back(address.Text());
    return factory(address);
  });
  line->AddName("/dev/monitor");
  readout.m_portAddress = PortAddress::OfDevice("/dev/monitor");
  Press();
  EXPECT_EQ(readout.Outcome(), ReadoutOutcome::Done);
  EXPECT_EQ(opened, std::vector<std::string>(5, "/dev/monitor"));
  EXPECT_STREQ(g_portName, "COM3");

  // The address is unknown to the line, yet the error text must name COM3 and not the path.
  readout.m_portAddress = PortAddress::OfDevice("/dev/no-monitor");
  Press();
  ExpectStatuses({{0, kOpening3}, {0, kBoot}, {0, "COM3 did not exist"}});
  readout.m_portAddress.reset();
}

// A missing identity does not stop the press: the parameters are still read and a log is stored,
// with empty info lines and a substitute file name.
TEST_F(ReadoutSequenceTest, IdentityNotRead) {
  Scenario scenario;
  scenario.noIdentity = true;
  Attach(scenario);
  Press();
  // 6040 + 4515 = 10555. The error and the Test mode text share this time, as the press goes on
  // without a pause. The first row follows at 10555 + 4040 + 2000 + 520 = 17115.
  const uint64_t testAt = kInfoAt + kSilentIdentity;
  const uint64_t firstRow = testAt + kSilentProbe + 2000 + kExchange;
  const uint64_t storing = firstRow + 49 * kExchange + 2 * kExchange + 1000;
  ExpectStatuses(Join({{{0, kOpening3}, {0, kBoot}, {kInfoAt, kVersionInfo}, {testAt, kBootError}, {testAt, kTest}},
                       RowStatuses(firstRow, kExchange),
                       {{firstRow + 49 * kExchange, kApplication},
                        {storing, kStoring},
                        {storing + 1000, "Done.\nLog file Unidentified 0.txt stored"}}}));
  EXPECT_EQ(readout.info, std::vector<std::string>(7, ""));
  EXPECT_EQ(folder.Read("Unidentified 0.txt"), LogText(std::vector<std::string>(7, ""), kHealthyParameters));
}

// Lets the port fail at the border between two exchange groups, and once inside the last group,
// and checks which outcome is reported and how much of the lists is left.
TEST_F(ReadoutSequenceTest, ExchangeGroupFailures) {
  struct Case {
    const char* label;
    int afterWrite;  // the fault strikes after this many writes of the press
    std::function<void(VirtualLine&)> fault;
    ReadoutOutcome outcome;
    std::vector<std::string> tail;  // the last status texts
    bool parametersListed;
  };
  // Writes of a press: 1 probe, 2 Boot message, 3 identity request, 4 probe, 5 Test message,
  // 6 probe, 7 to 55 the queries, 56 probe, 57 "XA".
  const Case cases[] = {
      {"Test switch cannot configure the port",
       3,
       [](VirtualLine& l) { l.faults.setState = true; },
       ReadoutOutcome::TestSwitchFailed,
       {kTest, "Could not set state COM3"},
       false},
      {"parameter read-out cannot open the port",
       5,
       [](VirtualLine& l) { l.heldElsewhere = true; },
       ReadoutOutcome::ParametersFailed,
       {kTest, "Error opening Com port 3 - error:COM3 did not exist", kTestError},
       false},
      {"Application switch cannot write",
       55,
       [](VirtualLine& l) { l.faults.writeFails = true; },
       ReadoutOutcome::ApplicationSwitchFailed,
       {"Please wait.\nReading Local parameter: Calib. Wf Driver", kApplication, "Could not write to port COM3"},
       true},
      // The monitor is in Test mode and passes the probe; "XA" cannot be written, so it stays
      // there: no "Done.", no log.
      {"Application switch command cannot be written",
       56,
       [](VirtualLine& l) { l.faults.writeFails = true; },
       ReadoutOutcome::ApplicationSwitchFailed,
       {"Please wait.\nReading Local parameter: Calib. Wf Driver", kApplication, "Could not write to port COM3"},
       true},
  };
  // Attach gives each case a fresh line without faults and a write count from 0, while the
  // read-out object stays the same.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Attach();
    // Holds c by reference. That is sound because the next round makes a new peer before it
    // presses, so this hook is not called after its own round.
    peer->afterWrite = [&](int n) {
      if (n == c.afterWrite) c.fault(*line);
    };
    // A marker line that shows how far the press got: it survives a failed Test switch (1 line),
    // is cleared once the parameter read-out begins (0 lines) and is replaced by a full read-out
    // (54 lines).
    readout.parameters = {"from an earlier press"};
    Press();
    EXPECT_EQ(readout.Outcome(), c.outcome);
    std::vector<std::string> texts = readout.StatusTexts();
    // Keeps the iterator below from going before the start of the vector when too few statuses
    // came.
    ASSERT_GE(texts.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(texts.end() - static_cast<long>(c.tail.size()), texts.end()), c.tail);
    EXPECT_EQ(readout.info, kHealthyInfo) << "info lines of this press stay";
    EXPECT_EQ(readout.parameters.size(), c.parametersListed                              ? 54u
                                         : c.outcome == ReadoutOutcome::ParametersFailed ? 0u
                                                                                         : 1u);
    const Bytes host = line->HostBytes();
    const std::string wire(host.begin(), host.end());
    EXPECT_EQ(wire.find("&XA\n"), std::string::npos) << "no Application command after a failure";
    EXPECT_FALSE(folder.Exists("Orv L50 123456.txt"));
    EXPECT_FALSE(line->IsHeld());
  }
}

// The probe is answered, but with the wrong text. It costs a plain exchange rather than the read
// limit, so failAt is 13120, the time at which the first row would have been announced.
TEST_F(ReadoutSequenceTest, ProbeFailureSendsNoQueries) {
  Scenario scenario;
  scenario.probeReply = "test";  // lower case: no text mode
  Attach(scenario);
  Press();
  const uint64_t failAt = kTestAt + kSilentProbe + 2000 + kExchange;
  ExpectStatuses({{0, kOpening3}, {0, kBoot}, {kInfoAt, kVersionInfo}, {kTestAt, kTest}, {failAt, kTestError}});
  EXPECT_TRUE(readout.parameters.empty());
  const Bytes host = line->HostBytes();
  const std::string wire(host.begin(), host.end());
  EXPECT_EQ(wire.find("&FE"), std::string::npos);
  EXPECT_EQ(wire.find("&XA"), std::string::npos);
  EXPECT_EQ(monitor->Mode(), MonitorMode::Test) << "left in Test mode, as no switch back was sent";
}

// A second press in the same process whose monitor has no text mode: its record has no
// parameters, not those of the press before.
TEST_F(ReadoutSequenceTest, SecondPressDoesNotReportThePreviousParameters) {
  Attach();
  Press();
  // Makes sure that there are parameters to carry over; without them the checks after the second
  // press would prove nothing.
  ASSERT_TRUE(RecordOfReadout(readout, "COM3").parametersRead);
  Scenario scenario;
  scenario.probeReply = "test";
  Attach(scenario);
  Press();
  EXPECT_FALSE(RecordOfReadout(readout, "COM3").parametersRead);
  EXPECT_TRUE(readout.parameters.empty());
}

// The folder given does not exist, and the test expects an error instead of a folder being made
// for the log.
TEST_F(ReadoutSequenceTest, LogFileCannotBeCreated) {
  Attach();
  readout.m_logFolder = folder.Str() + "/missing";
  Press();
  const std::vector<std::string> texts = readout.StatusTexts();
  EXPECT_EQ(texts.back(), "Error saving log Orv L50 123456.txt\n");
  // The error shares the time 40640 with the storing text; the wait of 1000 ms belongs to the
  // "Done." text alone.
  EXPECT_EQ(readout.statuses.back().timeMs, kStoringAt) << "no pause before the error";
  EXPECT_EQ(readout.Outcome(), ReadoutOutcome::LogNotSaved);
}

TEST_F(ReadoutSequenceTest, MonitorStopsAnsweringMidway) {
  Scenario scenario;
  scenario.stopAfterRow = 30;
  Attach(scenario);
  Press();
  // Rows 31 to 48 wait for their whole read limit; the switch back gets no answer either and is
  // sent as SysEx.
  std::vector<std::string> expected(kHealthyParameters.begin(), kHealthyParameters.begin() + 36);
  // Index 35 holds row 30, the last one answered. From there on the 21 characters of number, label
  // and padding stay and the value becomes "?", as in "31 Sub BQ LFE:       ?". For the heading
  // lines this would not work, but they all lie before index 36.
  for (size_t i = 36; i < kHealthyParameters.size(); ++i) expected.push_back(kHealthyParameters[i].substr(0, 21) + "?");
  EXPECT_EQ(readout.parameters, expected);
  const Statuses& s = readout.statuses;
  ASSERT_EQ(s.size(), 4u + 49u + 3u);
  // Offset 4 skips the statuses before the rows. A row's text is shown before its query is sent,
  // so the lost answer of row 31 first delays row 32: 29240, then 29240 + 4040 = 33280.
  EXPECT_EQ(s[4 + 31].timeMs, kFirstRowAt + 31 * kExchange);
  EXPECT_EQ(s[4 + 32].timeMs, kFirstRowAt + 31 * kExchange + kSilentProbe);
  EXPECT_EQ(s.back().text, "Done.\nLog file Orv L50 123456.txt stored");
}

// The info line keeps the type as it is; only the file name is altered, e.g. "Reserved:14" becomes
// "Reserved_14". Codes 37 and 255 appear as plain numbers in both.
TEST_F(ReadoutSequenceTest, NamesThatMustBeMendedForTheFileSystem) {
  struct Case {
    int model;
    const char* type;
    const char* file;
  };
  const Case cases[] = {
      {14, "Type:                Reserved:14", "Reserved_14 123456.txt"},  // a colon would open an NTFS stream
      {37, "Type:                37", "37 123456.txt"},
      {255, "Type:                255", "255 123456.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    Scenario scenario;
    scenario.modelCode = static_cast<uint8_t>(c.model);
    Attach(scenario);
    Press();
    EXPECT_EQ(readout.info[0], c.type);
    EXPECT_STREQ(readout.m_szLogFileName, c.file);
    EXPECT_EQ(readout.StatusTexts().back(), std::string("Done.\nLog file ") + c.file + " stored");
    EXPECT_TRUE(folder.Exists(c.file));
  }
}

TEST_F(ReadoutSequenceTest, TwoPressesOnDifferentPorts) {
  Attach();
  Press();
  ASSERT_EQ(readout.Outcome(), ReadoutOutcome::Done);

  Scenario second;
  second.serialNumber = 77;
  second.modelCode = 3;
  MonitorSimulator otherMonitor(second);
  // A second line on the same clock, without the intercepting peer. Its factory replaces the one
  // in use, so the next press reaches COM4 and no longer COM3.
  VirtualLine otherLine(clock, &otherMonitor);
  otherLine.AddName("COM4");
  SetSerialDeviceFactory(otherLine.Factory());
  readout.m_nComPort = 4;
  Press();
  EXPECT_STREQ(g_portName, "COM4");
  EXPECT_EQ(readout.StatusTexts().back(), "Done.\nLog file Orv S10 77.txt stored");
  EXPECT_TRUE(folder.Exists("Orv S10 77.txt"));
  // The second log must be stored beside the first, not in place of it.
  EXPECT_TRUE(folder.Exists("Orv L50 123456.txt"));
}

}  // namespace
