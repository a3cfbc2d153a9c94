#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ExitStatus.h"
#include "MonitorProtocol.h"
#include "Readout.h"

// The contract between a set and the read-outs it runs as child processes: the arguments a
// child is given, the event lines it reports its progress by, and its exit status (one of
// ExitStatus.h, which the set reads a child's outcome by). The set writes the arguments and
// reads the events; the console's read-out (cli/) reads the arguments and writes the events.

// The options by which a set tells a child its monitor, where to store its log and how to
// report; the console's read-out reads them by these names.
constexpr char kPortOption[] = "--port";             // the port number, 1 to 9
constexpr char kDeviceOption[] = "--device";         // what the port stands for, where not its default
constexpr char kDirOption[] = "--dir";               // the folder the child stores its log in
constexpr char kJsonOption[] = "--json";             // its read-out as one document on stdout
constexpr char kEventsOption[] = "--report-events";  // its progress as event lines on stderr
// A read-out option that a set window offers; a console's set passes on whatever it is given.
constexpr char kFastOption[] = "--fast";
// Behind the other options: ends at once, with kExitDone only when every option before it is
// good, so that a set judges the options it passes on before any monitor is touched.
constexpr char kHelpOption[] = "--help";

// A child's whole command line (`program` first): its monitor's port and the address the port
// stands for (none: its own COM name's), the folder for its log, the document and the events,
// then `readoutOptions` as given.
std::vector<std::string> ChildReadoutArguments(const std::string& program, int port,
                                               const std::optional<PortAddress>& device, const std::string& folder,
                                               const std::vector<std::string>& readoutOptions);
// The command line that judges `readoutOptions` and touches no monitor.
std::vector<std::string> OptionsCheckArguments(const std::string& program,
                                               const std::vector<std::string>& readoutOptions);

// The exit status a read-out ends with for its outcome (the console's read-out, a set's child).
int ExitStatusOf(ReadoutOutcome outcome);
// Whether a child's exit status is none that a read-out ends with by itself (ExitStatusOf): it
// was ended by a signal or a stop request (kExitInterrupted, kExitTerminated, or killed).
bool EndedFromOutside(int exitStatus);

// The events by which a set's child read-out (veltrask-cli --report-events) reports its progress
// on stderr, one a line, in the order they happen; writer and parser of the lines:
//   @step KIND [STEP]  what the status text after it reports: "progress" and the step under
//                  way, "error" or "done" (see ReadoutStatus)
//   @status TEXT   each status text, "\n" and "\\" escaped so that it stays on one line
//   @position NAME once the identity is read (the code when no name stands for it)
//   @log NAME      the name its log will have, once the identity read is over (read or not), so
//                  that a set can settle equal log names before the logs are stored
//   @row N         parameter row N (0 to 48) begins; the status text that follows is its own
//   @mode MODE     boot, test or application: the mode the monitor may be left in from here on,
//                  should the read-out be stopped (see Readout::OnMonitorMode)
// Any other line (a trace, an error text) is no event.

// An event line without its line end.
std::string StepEventLine(const ReadoutStatus& status);
std::string StatusEventLine(const std::string& text);
std::string PositionEventLine(int32_t positionCode);
std::string LogNameEventLine(const std::string& name);
std::string RowEventLine(int row);
std::string ModeEventLine(MonitorMode mode);

struct ReadoutEvent {
  enum class Kind { Step, Status, Position, LogName, Row, Mode, Other };
  Kind kind = Kind::Other;
  // Step: the step under way ("" but for progress); Status: the text unescaped; Position,
  // LogName: the name; Other: the whole line.
  std::string text;
  StatusKind statusKind = StatusKind::Error;    // Step
  int row = -1;                                 // Row
  MonitorMode mode = MonitorMode::Application;  // Mode
};

// The event a line holds (without its line end). A line that starts like an event but does not
// hold a whole one (a row outside 0 to 48, an unknown mode or kind, no blank after the name) is Other.
ReadoutEvent ParseReadoutEvent(const std::string& line);
