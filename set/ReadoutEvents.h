#pragma once

#include <cstdint>
#include <string>

#include "MonitorProtocol.h"

// The events by which a set's child read-out (veltrask-cli --report-events) reports its progress
// on stderr, one a line, in the order they happen; writer and parser of the lines:
//   @status TEXT   each status text, "\n" and "\\" escaped so that it stays on one line
//   @position NAME once the identity is read (the code when no name stands for it)
//   @log NAME      the name its log will have, once the identity read is over (read or not), so
//                  that a set can settle equal log names before the logs are stored
//   @row N         parameter row N (0 to 48) begins; the status text that follows is its own
//   @mode MODE     boot, test or application: the mode the monitor may be left in from here on,
//                  should the read-out be stopped (see Readout::OnMonitorMode)
// Any other line (a trace, an error text) is no event.

// An event line without its line end.
std::string StatusEventLine(const std::string& text);
std::string PositionEventLine(int32_t positionCode);
std::string LogNameEventLine(const std::string& name);
std::string RowEventLine(int row);
std::string ModeEventLine(MonitorMode mode);

struct ReadoutEvent {
  enum class Kind { Status, Position, LogName, Row, Mode, Other };
  Kind kind = Kind::Other;
  // Status: the text unescaped; Position, LogName: the name; Other: the whole line.
  std::string text;
  int row = -1;                                 // Row
  MonitorMode mode = MonitorMode::Application;  // Mode
};

// The event a line holds (without its line end). A line that starts like an event but does not
// hold a whole one (a row outside 0 to 48, an unknown mode, no blank after the name) is Other.
ReadoutEvent ParseReadoutEvent(const std::string& line);
