#include "ChildContract.h"

#include <gtest/gtest.h>

#include <string>

TEST(ChildContractTest, WrittenEventsParseBack) {
  // Line ends and backslashes are escaped, so a status text stays on its one line.
  const std::string text = "Please wait.\nReading Global parameter: Volume \\n\\";
  const std::string line = StatusEventLine(text);
  EXPECT_EQ("@status Please wait.\\nReading Global parameter: Volume \\\\n\\\\", line);
  EXPECT_EQ(std::string::npos, line.find('\n'));
  ReadoutEvent event = ParseReadoutEvent(line);
  EXPECT_EQ(ReadoutEvent::Kind::Status, event.kind);
  EXPECT_EQ(text, event.text);

  EXPECT_EQ("@position L Front", PositionEventLine(1));
  event = ParseReadoutEvent(PositionEventLine(1));
  EXPECT_EQ(ReadoutEvent::Kind::Position, event.kind);
  EXPECT_EQ("L Front", event.text);
  // A code the table does not hold goes as its number.
  EXPECT_EQ("@position 99", PositionEventLine(99));
  EXPECT_EQ("99", ParseReadoutEvent(PositionEventLine(99)).text);

  EXPECT_EQ("@log Orv L50 123456.txt", LogNameEventLine("Orv L50 123456.txt"));
  event = ParseReadoutEvent(LogNameEventLine("Orv L50 123456.txt"));
  EXPECT_EQ(ReadoutEvent::Kind::LogName, event.kind);
  EXPECT_EQ("Orv L50 123456.txt", event.text);

  for (int row : {0, 16, 48}) {
    SCOPED_TRACE(row);
    event = ParseReadoutEvent(RowEventLine(row));
    EXPECT_EQ(ReadoutEvent::Kind::Row, event.kind);
    EXPECT_EQ(row, event.row);
  }

  // What a status reports goes before it: a step under way with its step.
  struct StepRow {
    ReadoutStatus status;
    const char* line;
  };
  for (const StepRow& s :
       {StepRow{ProgressStatus("Reading Global parameter: Volume"), "@step progress Reading Global parameter: Volume"},
        StepRow{ErrorStatus("Error opening Com port 3"), "@step error"},
        StepRow{LogStoredStatus("Orv L50 1.txt"), "@step done"}}) {
    SCOPED_TRACE(s.line);
    EXPECT_EQ(s.line, StepEventLine(s.status));
    event = ParseReadoutEvent(s.line);
    EXPECT_EQ(ReadoutEvent::Kind::Step, event.kind);
    EXPECT_EQ(s.status.kind, event.statusKind);
    EXPECT_EQ(s.status.step, event.text);
  }

  struct ModeRow {
    MonitorMode mode;
    const char* line;
  };
  for (const ModeRow& m : {ModeRow{MonitorMode::Boot, "@mode boot"}, ModeRow{MonitorMode::Test, "@mode test"},
                           ModeRow{MonitorMode::Application, "@mode application"}}) {
    SCOPED_TRACE(m.line);
    EXPECT_EQ(m.line, ModeEventLine(m.mode));
    event = ParseReadoutEvent(m.line);
    EXPECT_EQ(ReadoutEvent::Kind::Mode, event.kind);
    EXPECT_EQ(m.mode, event.mode);
  }
}

// A child's stderr holds other lines too (traces, errors), and a child may die half-way through
// a line: whatever is no whole event is passed on as it came.
TEST(ChildContractTest, LinesThatAreNoEventAreOther) {
  const char* const lines[] = {
      "",
      "veltrask-cli: cannot open /dev/ttyUSB0",
      "   12 ms  -> F0 00 20 ...",
      "@row",
      "@row ",
      "@row 49",  // beyond the last row
      "@row -1",
      "@row 1x",
      "@row 007",  // not as the writer writes a number
      "@mode",
      "@mode sleep",
      "@mode Boot",  // the writer's names are lower case
      "@position",
      "@position ",
      "@log ",
      "@log ../Orv L50 1.txt",  // a log name never leads out of the folder
      "@log a\\b.txt",
      "@statusPlease wait.",
      "@step",
      "@step progress",  // progress names its step
      "@step error Error opening Com port 3",
      "@step done x",
      "@step Progress Opening Com port 3",
      "status Please wait.",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    const ReadoutEvent event = ParseReadoutEvent(line);
    EXPECT_EQ(ReadoutEvent::Kind::Other, event.kind);
    EXPECT_EQ(line, event.text);
  }
  // A status cut off after its escape character keeps that character.
  EXPECT_EQ("Please wait.\\", ParseReadoutEvent("@status Please wait.\\").text);
}

// A set tells a child's outcome by its exit status: each outcome has the status the usage texts
// give it, and none of them reads as a child ended from outside.
TEST(ChildContractTest, ExitStatusOfEachOutcome) {
  const struct {
    ReadoutOutcome outcome;
    int status;
  } cases[] = {
      {ReadoutOutcome::Done, 0},
      {ReadoutOutcome::BadPortNumber, 3},
      {ReadoutOutcome::BootSwitchFailed, 3},
      {ReadoutOutcome::TestSwitchFailed, 4},
      {ReadoutOutcome::ApplicationSwitchFailed, 4},
      {ReadoutOutcome::ParametersFailed, 5},
      {ReadoutOutcome::LogNotSaved, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(ExitStatusOf(c.outcome), c.status);
    EXPECT_FALSE(EndedFromOutside(ExitStatusOf(c.outcome)));
  }
  for (int status : {int{kExitInterrupted}, int{kExitTerminated}, 137}) EXPECT_TRUE(EndedFromOutside(status));
}
