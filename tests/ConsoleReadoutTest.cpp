/*
 * Presses the read-out of ConsoleReadout against a simulated monitor and checks what comes out:
 * status text, progress bar, JSON document and the changes against the earlier log. The simulator
 * answers over a virtual line whose clock is virtual too, so even trace times can be compared
 * exactly. The fixture owns clock, log folder and output stream; Press builds monitor and line
 * anew, so the log folder is what carries state from one press to the next within a test. The two
 * flags given to ConsoleReadout after the stream select quiet output and the one-line bar.
 */
#include "ConsoleReadout.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Clock.h"
#include "MonitorSimulator.h"
#include "ReadoutDocument.h"
#include "TempFolder.h"
#include "TracingSerialDevice.h"
#include "VirtualLine.h"

namespace {

// Reads from the start whatever was written before, so a second call returns the earlier text
// again with the new. The rewind is also what stdio requires between writing and reading one
// stream. It leaves the position at the end, so later output is appended.
std::string ReadAll(std::FILE* f) {
  std::rewind(f);
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  return text;
}

class ConsoleReadoutTest : public ::testing::Test {
 protected:
  ConsoleReadoutTest() { out = std::tmpfile(); }
  ~ConsoleReadoutTest() override { std::fclose(out); }
  // Runs one press against a simulated monitor on COM2.
  void Press(ConsoleReadout& readout, const Scenario& scenario) {
    MonitorSimulator monitor(scenario);
    // The line keeps a pointer to the monitor, so the monitor is declared first and outlives it.
    VirtualLine line(clock, &monitor);
    line.AddName("COM2");
    scope.Attach(line);
    // Has to match the name given to the line above: port 2 is looked up as COM2.
    readout.comPort = 2;
    readout.logFolder = folder.Str();
    readout.RunReadout();
    readout.FinishProgress();
    SetSerialDeviceFactory(nullptr);  // the line goes with this press
  }

  // The clock stands before the scope because the scope is built from it: members are initialised
  // in this order and destroyed in the reverse one.
  VirtualClock clock;
  VirtualLinkScope scope{clock};
  TempFolder folder;
  std::FILE* out = nullptr;
};

TEST_F(ConsoleReadoutTest, JsonHasNumbersAndNullsForRowsWithoutValue) {
  Scenario scenario;
  // A reply that holds no number. The row must stay in the document with value null and a reason,
  // so that readers still find number 5 in its place.
  scenario.parameters[5] = "zz";
  scenario.serialNumber = 4242;
  ConsoleReadout readout(out, true, false);
  Press(readout, scenario);
  ASSERT_EQ(readout.Outcome(), ReadoutOutcome::Done);
  const std::string json = ReadoutJson(readout, readout.LastStatus());
  // The double backslash stands for the JSON escape of a line break: the two-line status has to
  // stay one JSON string. The serial number 4242 shows up again in the log's name.
  EXPECT_NE(json.find("\"status\": \"Done.\\nLog file Orv L50 4242.txt stored\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"logFile\": \"Orv L50 4242.txt\""), std::string::npos);
  EXPECT_NE(json.find("\"serialNumber\": 4242,"), std::string::npos);
  EXPECT_NE(json.find("\"modelName\": \"Orv L50\""), std::string::npos);
  EXPECT_NE(json.find("{\"kind\": 3, \"major\": 1, \"minor\": 5}"), std::string::npos);
  EXPECT_NE(json.find("{\"number\": 5, \"name\": \"Preset Vol 2\", \"section\": \"Global\", \"value\": null, "
                      "\"reason\": \"noNumber\"}"),
            std::string::npos);
  EXPECT_NE(json.find("{\"number\": 19, \"name\": \"Calib. Vol.\", \"section\": \"Local\", \"value\": -3}"),
            std::string::npos);
  EXPECT_NE(json.find("{\"number\": 48, \"name\": \"Calib. Wf Driver\", \"section\": \"Local\", \"value\": 752}"),
            std::string::npos);
  EXPECT_EQ(ReadAll(out), "") << "quiet";
}

// The whole document: every field, its order, its values and their types (the layout may
// change).
TEST_F(ConsoleReadoutTest, JsonDocumentWhole) {
  // The same monitor as in the test above. Changing either value here means changing
  // readout-4242.json with it.
  Scenario scenario;
  scenario.parameters[5] = "zz";
  scenario.serialNumber = 4242;
  ConsoleReadout readout(out, true, false);
  Press(readout, scenario);
  ASSERT_EQ(readout.Outcome(), ReadoutOutcome::Done);
  std::ifstream expected(std::string(VELTRASK_TEST_DATA_DIR) + "/readout-4242.json", std::ios::binary);
  ASSERT_TRUE(expected) << "tests/data/readout-4242.json";
  const std::string document((std::istreambuf_iterator<char>(expected)), std::istreambuf_iterator<char>());
  // The third argument adds the changes to the document, which the test above leaves out.
  const std::string json = ReadoutJson(readout, readout.LastStatus(), &readout.Changes());
  // ordered_json keeps the keys in document order, so a field that moved fails here, while other
  // spacing or line breaks do not.
  EXPECT_EQ(nlohmann::ordered_json::parse(json), nlohmann::ordered_json::parse(document)) << json;
}

TEST_F(ConsoleReadoutTest, JsonOfAFailedPress) {
  Scenario scenario;
  scenario.noIdentity = true;
  scenario.probeReply = "t";
  ConsoleReadout readout(out, false, false);
  Press(readout, scenario);
  // A press that fails still gives a document with its usual keys: null or an empty list stands
  // where nothing was read, and the status tells why.
  const std::string json = ReadoutJson(readout, readout.LastStatus());
  EXPECT_NE(json.find("\"logFile\": null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"identity\": null"), std::string::npos);
  EXPECT_NE(json.find("\"parameters\": []"), std::string::npos);
  EXPECT_NE(json.find("\"status\": \"Error communicating with monitor.\\nCouldn't set monitor in Test mode\""),
            std::string::npos);
}

TEST_F(ConsoleReadoutTest, StatusTextsAndProgressBar) {
  ConsoleReadout plain(out, false, false);
  Press(plain, Scenario());
  const std::string text = ReadAll(out);
  // rfind with position 0 looks at the very start only, so this asks whether the text begins so;
  // find would also accept it further on.
  EXPECT_EQ(text.rfind("Please wait.\nOpening Com port 2\nPlease wait.\nSetting monitor in Boot mode\n", 0), 0u);
  EXPECT_NE(text.find("Please wait.\nReading Local parameter: \nPlease wait.\n"), std::string::npos);
  EXPECT_NE(text.find("\nDone.\nLog file Orv L50 123456.txt stored\n"), std::string::npos);

  // A stream of its own, as ReadAll on the fixture's would return the plain output as well.
  std::FILE* bar = std::tmpfile();
  ConsoleReadout terminal(bar, false, true);
  Press(terminal, Scenario());
  const std::string shown = ReadAll(bar);
  std::fclose(bar);
  EXPECT_EQ(shown.find("Reading Global"), std::string::npos) << "rows show as one bar";
  // The identity read is a step of its own, not a row, although its text starts like one.
  EXPECT_NE(shown.find("\nPlease wait.\nReading monitor Version information\nPlease wait.\n"), std::string::npos)
      << shown;
  EXPECT_EQ(shown.find("1/49 monitor"), std::string::npos);
  // Carriage return and ESC[K go back to the line start and erase it, so a shorter row name leaves
  // no rest of a longer one. The bar counts rows finished before the one named: nothing is filled
  // at 1/49, and one cell is still open at 49/49. The line break after the last row puts the next
  // status text on a fresh line.
  EXPECT_NE(shown.find("\r\033[K[..............................]  1/49 Global parameter: Volume"), std::string::npos);
  EXPECT_NE(shown.find("\r\033[K[#############################.] 49/49 Local parameter: Calib. Wf Driver\n"
                       "Please wait.\nSetting monitor in Application mode\n"),
            std::string::npos);
}

// The log about to be replaced is read first: nothing there, an earlier log, something else.
TEST_F(ConsoleReadoutTest, ChangesSinceTheLastReadout) {
  ConsoleReadout first(out, true, false);
  Press(first, Scenario());
  EXPECT_FALSE(first.Changes().earlierLog);
  EXPECT_NE(ReadoutJson(first, first.LastStatus(), &first.Changes()).find("\"changesSinceLastReadout\": null\n}"),
            std::string::npos);

  // The serial number stays as it was, so this press meets the log of the first one under the same
  // name. Two values differ from the defaults: Volume 100 becomes 90 and the APPL version 1.5
  // becomes 1.6.
  Scenario serviced;
  serviced.parameters[0] = "90";
  serviced.versions[3].minor = 6;
  ConsoleReadout second(out, true, false);
  Press(second, serviced);
  EXPECT_TRUE(second.Changes().earlierLog);
  EXPECT_EQ(ChangesSinceLastReadoutText(second.Changes()),
            "Changes since the last read-out:\n"
            "APPL Ver.:           1.5 -> 1.6\n"
            " 0 Volume:           100 -> 90\n"
            "2 differences\n");
  EXPECT_NE(ReadoutJson(second, second.LastStatus(), &second.Changes())
                .find("\"changesSinceLastReadout\": [\n"
                      "    {\"label\": \"APPL Ver.:\", \"old\": \"1.5\", \"new\": \"1.6\"},\n"
                      "    {\"label\": \" 0 Volume:\", \"old\": \"100\", \"new\": \"90\"}\n  ]\n}\n"),
            std::string::npos);

  ConsoleReadout same(out, true, false);
  Press(same, serviced);
  EXPECT_EQ(ChangesSinceLastReadoutText(same.Changes()), "Changes since the last read-out:\nNo differences\n");
  // An empty list says that an earlier log was compared and agreed; null, as after the first
  // press, says that there was none to compare.
  EXPECT_NE(ReadoutJson(same, same.LastStatus(), &same.Changes()).find("\"changesSinceLastReadout\": []\n}"),
            std::string::npos);
  EXPECT_EQ(ReadAll(out), "") << "quiet, and every earlier file was a log";

  // Kept before the file is overwritten: the next press reads the same monitor, so it must write
  // these very bytes again.
  const std::string log = folder.Read("Orv L50 123456.txt");
  {
    std::ofstream notes(folder.Path() / "Orv L50 123456.txt", std::ios::binary);
    notes << "notes from the last visit\n";
  }
  ConsoleReadout replacing(out, true, false);
  Press(replacing, serviced);
  EXPECT_FALSE(replacing.Changes().earlierLog);
  // The notice is written even by a quiet read-out, and it is all the stream holds after four
  // presses.
  EXPECT_EQ(ReadAll(out), "The earlier file is not a log and is replaced: " + folder.Str() +
                              "/Orv L50 123456.txt: line 1, \"Orv Monitor Configuration:\" expected, found "
                              "\"notes from the last visit\"\n");
  EXPECT_EQ(folder.Read("Orv L50 123456.txt"), log) << "replaced as before";
}

TEST_F(ConsoleReadoutTest, TraceShowsBytesWithTimes) {
  std::FILE* trace = std::tmpfile();
  MonitorSimulator monitor;
  VirtualLine line(clock, &monitor);
  line.AddName("COM2");
  // Trace times count from this moment, so the first entry stands at 0.000 wherever the virtual
  // clock is.
  const uint64_t start = clock.NowMs();
  // Puts the tracing device around the one the line makes. It refers to locals of this test, so it
  // must not be called once the test has returned.
  SetSerialDeviceFactory([&](const PortAddress& a) {
    return std::make_unique<TracingSerialDevice>(line.Factory()(a), trace, start, a.Text());
  });
  std::strcpy(g_portName, "COM2");  // the fixture's scope restores both
  std::string error;
  ASSERT_TRUE(SetMonitorMode(error, MonitorMode::Boot));
  const std::string text = ReadAll(trace);
  std::fclose(trace);
  // Bytes without a printable character show as a dot: 26 48 0A becomes &H and a dot. The close
  // entry is there because SetMonitorMode closes the port before it returns.
  EXPECT_EQ(text,
            "[     0.000] open  COM2\n"
            "[     0.000] >     26 48 0A |&H.| \n"
            "[     4.040] <     no answer\n"
            "[     4.040] >     F0 7F 64 01 6F 0C F7 |..d.o..| \n"
            "[     4.040] close COM2\n");
}

}  // namespace
