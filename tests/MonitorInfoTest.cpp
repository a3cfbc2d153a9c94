/*
 * Checks how a monitor's identity reply becomes the seven info rows: type, name, serial number and
 * four versions. Each test queues a scripted reply on the virtual COM3, lets the readout read it,
 * then has it show the result and compares the recorded rows. Reading and showing are separate
 * steps, so a failed reading can be shown too.
 */
#include <gtest/gtest.h>

#include "LinkFixture.h"
#include "RecordingReadout.h"

namespace {

using MonitorInfoTest = LinkFixture;

// F0, any, 67, serial 4 x 7 bits, model, position, then N and the entries.
Bytes IdentityReply(uint8_t model, uint8_t position, const Bytes& serial, const std::vector<VersionEntry>& entries) {
  Bytes r = {0xF0, 0x00, 0x67};
  for (uint8_t b : serial) r.push_back(b);
  r.push_back(model);
  r.push_back(position);
  // N is taken from the list itself, so these replies always hold as many entries as they
  // announce.
  r.push_back(static_cast<uint8_t>(entries.size()));
  for (const VersionEntry& e : entries) {
    r.push_back(e.kind);
    r.push_back(e.major);
    r.push_back(e.minor);
  }
  r.push_back(0xF7);
  return r;
}

TEST_F(MonitorInfoTest, InfoLines) {
  struct Case {
    const char* label;
    Bytes reply;
    std::vector<std::string> lines;
  };
  // The serial number comes in groups of 7 bits, highest first: 9 and 0x52 give 9 * 128 + 82 =
  // 1234. Kinds 0 to 3 fill the FPGA, BOOT, TEST and APPL rows, and a version that was not sent
  // leaves its row empty rather than closing the gap. In the third case kind 125 comes last, so
  // its 5.0 replaces the 1.1 of kind 3.
  const Case cases[] = {
      {"all four versions, APPL above TEST",
       IdentityReply(3, 1, {0, 0, 9, 0x52}, {{0, 1, 0}, {1, 1, 2}, {2, 3, 0}, {3, 2, 10}}),
       {"Type:                Orv S10", "Name:                L Front", "Serial No.:          1234",
        "FPGA Ver.:           1.0", "BOOT Ver.:           1.2", "APPL Ver.:           2.10",
        "TEST Ver.:           3.0"}},
      {"no entries: four empty rows",
       IdentityReply(0, 0, {0, 0, 0, 0}, {}),
       {"Type:                Unidentified", "Name:                No task", "Serial No.:          0", "", "", "", ""}},
      {"last matching entry wins; 126 and 255 change nothing",
       IdentityReply(36, 17, {0, 0, 0, 7}, {{3, 1, 1}, {7, 4, 2}, {126, 9, 9}, {255, 9, 9}, {125, 5, 0}}),
       {"Type:                Orv Hub", "Name:                CustSlaL", "Serial No.:          7", "", "",
        "APPL Ver.:           5.0", ""}},
      // Kind 126 is no APPL version even when nothing follows it.
      {"126 as the last entry changes no line",
       IdentityReply(3, 1, {0, 0, 9, 0x52}, {{0, 1, 0}, {1, 1, 2}, {2, 3, 0}, {3, 2, 10}, {126, 7, 7}}),
       {"Type:                Orv S10", "Name:                L Front", "Serial No.:          1234",
        "FPGA Ver.:           1.0", "BOOT Ver.:           1.2", "APPL Ver.:           2.10",
        "TEST Ver.:           3.0"}},
      {"codes beyond the tables show as numbers",
       IdentityReply(37, 18, {0, 0, 0, 1}, {}),
       {"Type:                37", "Name:                18", "Serial No.:          1", "", "", "", ""}},
      {"model 255",
       IdentityReply(255, 5, {0, 0, 0, 1}, {}),
       {"Type:                255", "Name:                L Sur", "Serial No.:          1", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new readout for each case, as the status texts are compared as a whole.
    RecordingReadout readout;
    peer.Then(c.reply);
    EXPECT_TRUE(readout.ReadMonitorInfo());
    readout.ShowMonitorInfo();
    EXPECT_EQ(readout.info, c.lines);
    EXPECT_EQ(readout.StatusTexts(), std::vector<std::string>{"Please wait.\nReading monitor Version information"});
  }
}

TEST_F(MonitorInfoTest, FailedReadClearsThePreviousMonitor) {
  RecordingReadout readout;
  // Serial 129 and model 5: values other than zero, so that the clearing below shows.
  peer.Then(IdentityReply(5, 2, {0, 0, 1, 1}, {{0, 1, 0}}));
  ASSERT_TRUE(readout.ReadMonitorInfo());
  readout.ShowMonitorInfo();
  ASSERT_EQ(readout.m_nModelCode, 5);

  peer.Then(Bytes{0xF0, 0x7F, 0x66, 0x6E, 0xF7});  // an echo is no identity
  EXPECT_FALSE(readout.ReadMonitorInfo());
  readout.ShowMonitorInfo();
  EXPECT_EQ(readout.m_nSerialNumber, 0);
  EXPECT_EQ(readout.m_nModelCode, 0);
  // Seven empty rows, not the "Unidentified" and "No task" that a valid reply with zero codes
  // gives.
  EXPECT_EQ(readout.info, std::vector<std::string>(7, ""));
}

}  // namespace
