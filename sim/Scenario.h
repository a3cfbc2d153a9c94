#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "MonitorProtocol.h"

// The monitor's own count, not readout/'s kParameterCount: the simulator keeps its protocol
// constants apart from the code it tests, so that a fault there does not hide itself.
constexpr int kMonitorParameterCount = 49;

// A byte slipped into every text reply at `index` of the framed reply (the lead byte is index 0).
struct ReplyInsert {
  size_t index;
  uint8_t byte;
};

// Everything that shapes a simulated monitor. The defaults make a healthy monitor; each fault
// is one setting. Scenario files hold `key=value` lines (see sim/scenarios/healthy.conf for
// every key with its default).
struct Scenario {
  // Behaviour.
  MonitorMode startMode = MonitorMode::Application;
  bool silent = false;              // answers nothing at all
  bool textInAllModes = false;      // takes text commands in every mode, not only in Test mode
  uint32_t replyDelayMs = 20;       // from the end of a command to the first byte of its reply
  uint8_t leadByte = '>';           // byte 0 of every text reply
  std::string probeReply = "TEST";  // reply text to "H"
  std::string switchReply = "OK";   // reply text to "XB", "XT", "XA"; empty: no reply
  std::string unknownReply = "?";   // reply text to any other command; empty: no reply
  std::string lineEnd = "\r\n";     // ends every text reply
  std::array<std::string, kMonitorParameterCount> parameters = DefaultParameters();  // replies to FE<i>

  // Identity.
  uint32_t serialNumber = 123456;  // 28 bits on the wire
  uint8_t modelCode = 21;
  uint8_t positionCode = 1;
  std::vector<VersionEntry> versions = DefaultVersions();  // 0:1.0, 1:1.2, 2:3.0, 3:1.5

  // Faults of the identity reply.
  bool noIdentity = false;    // the request goes unanswered
  bool identityEcho = false;  // byte 2 of the reply is 0x66, the request's command byte
  size_t identityLength = 0;  // the reply is cut to this many bytes; 0: whole
  int identityEntries = -1;   // entries sent, -1: the versions; more than given pads with (3, 9, i)

  // Faults of the parameter read-out.
  int stopAfterRow = -1;         // after answering FE<k> the monitor answers nothing more
  int hangUpAfterRow = -1;       // after answering FE<k> the line hangs up...
  uint32_t hangUpDelayMs = 600;  // ...this long after that reply's last byte

  // Faults of every reply.
  uint32_t gapMs = 0;                // >0: replies arrive in pieces with this gap between them
  size_t pieceBytes = 2;             // size of those pieces
  std::vector<ReplyInsert> inserts;  // bytes slipped into text replies, ascending index
  size_t floodBytes = 0;             // >0: every message is answered by this many bytes at once

  static std::array<std::string, kMonitorParameterCount> DefaultParameters();
  static std::vector<VersionEntry> DefaultVersions();
};

// Parses scenario text: one `key=value` per line, blanks around key and value ignored; a '#' at
// the start of a line or after a blank begins a comment. Text values take \\, \r, \n, \t and
// \xNN. Settings apply over `out` in order, so a text can amend a scenario. False on the first
// bad line, with "line N: " and the reason in `error`, and `out` unchanged.
bool ParseScenario(const std::string& text, Scenario& out, std::string& error);

// Reads a scenario file over `out` as ParseScenario does; errors are prefixed with the path.
bool LoadScenario(const std::string& path, Scenario& out, std::string& error);

// Applies one setting. False with a reason in `error` for an unknown key or a bad value, which
// leaves `out` unchanged.
bool ApplyScenarioSetting(Scenario& out, const std::string& key, const std::string& value, std::string& error);

// The scenario as `key=value` lines, every key, in the order of healthy.conf; ParseScenario
// reads it back to the same scenario.
std::string FormatScenario(const Scenario& scenario);
