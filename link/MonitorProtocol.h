#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "SerialPort.h"

// The mode a switch asks the monitor for; the value goes on the wire.
enum class MonitorMode : uint8_t { Boot = 1, Test = 2, Application = 3 };
constexpr MonitorMode kMonitorModes[] = {MonitorMode::Boot, MonitorMode::Test, MonitorMode::Application};

// The mode's name as the status texts give it: "Boot", "Test", "Application".
const char* MonitorModeName(MonitorMode mode);

// One firmware version the monitor reports.
struct VersionEntry {
  uint8_t kind;
  uint8_t major;
  uint8_t minor;
};

constexpr size_t kVersionSlots = 10;

// A monitor's identity as its reply carries it.
struct MonitorIdentity {
  int32_t positionCode = 0;
  int32_t serialNumber = 0;
  int32_t modelCode = 0;
  size_t entryCount = 0;  // as reported, possibly above kVersionSlots
  VersionEntry versions[kVersionSlots] = {};
};

// The printable reply text of a 40-byte text reply: bytes from index 1 on, up to the first byte
// outside 0x20..0x7F, at most 39 characters.
std::string ExtractReplyText(const uint8_t* reply, size_t size);

// Decodes an identity reply of `received` bytes. False when it is no identity reply or is too
// short for the fields it announces; versions beyond the tenth are not stored.
bool DecodeIdentityReply(const uint8_t* reply, size_t received, MonitorIdentity& identity);

// The working object of one exchange group, beside its open SerialPort.
class MonitorProtocol {
 public:
  static constexpr size_t kMaxCommandLength = 27;
  static constexpr size_t kSysExBufferSize = 515;

  // Sends "&" + command + LF and reads the reply (up to 40 bytes). True when the command was
  // written whole and a reply byte arrived; the reply text is then in ReplyText(). A command of
  // more than 27 characters is refused: false, nothing written.
  bool SendTextCommand(const char* command, SerialPort& port);
  // The two halves of SendTextCommand: writing the framed command (false when it was refused or
  // not written whole; the link's error text tells why) and reading its reply.
  bool WriteTextCommand(const char* command, SerialPort& port);
  bool ReadTextReply(SerialPort& port);

  // True when the monitor takes text commands: "H" is answered with a text beginning with "T".
  // A mode switch's probe only decides how to switch, so in fast mode it waits for its first
  // reply byte only the probe window; any other probe waits the full read limit.
  enum class Probe { BeforeParameters, ForSwitch };
  bool ProbeTextMode(SerialPort& port, Probe probe = Probe::BeforeParameters);

  // Sends the SysEx mode message for `mode`; no reply is awaited. The result is Write's.
  bool SendModeMessage(MonitorMode mode, SerialPort& port);

  // Asks for the identity and decodes the reply into the four destinations, which are written
  // only on true. At most kVersionSlots entries are stored.
  bool QueryIdentity(SerialPort& port, int32_t& positionCode, VersionEntry* versions, int32_t& serialNumber,
                     int32_t& modelCode);

  const std::string& ReplyText() const { return m_replyText; }

 private:
  bool Exchange(const char* command, SerialPort& port, bool switchProbe);
  bool ReadText(SerialPort& port, bool switchProbe);

  std::string m_replyText;
  unsigned char m_sendBuffer[kSysExBufferSize];
  unsigned char m_receiveBuffer[kSysExBufferSize];
};

// One exchange group: opens the port at `address`, which the texts call by the name in g_portName,
// switches the monitor into `mode` by text command when it passes the probe and by SysEx
// otherwise, and releases the port. A switch command or message that was written counts as
// done, answered or not. On false the link's error text is in `errorText`; on true `errorText`
// is untouched.
bool SetMonitorMode(std::string& errorText, MonitorMode mode, const PortAddress& address);
// The same on the port the name in g_portName stands for by itself.
bool SetMonitorMode(std::string& errorText, MonitorMode mode);

// One exchange group: opens the port at `address` and runs QueryIdentity. Link errors are dropped;
// false leaves the destinations untouched.
bool ReadMonitorIdentity(int32_t& positionCode, VersionEntry* versions, int32_t& serialNumber, int32_t& modelCode,
                         const PortAddress& address);
// The same on the port the name in g_portName stands for by itself.
bool ReadMonitorIdentity(int32_t& positionCode, VersionEntry* versions, int32_t& serialNumber, int32_t& modelCode);
