/*
 * Talks to a monitor through a SerialPort in two dialects, framed text lines and SysEx messages,
 * and turns the replies into text or identity fields. A text exchange writes the framed command,
 * then reads into a zeroed buffer whose printable part becomes m_replyText. The free functions
 * that take an address each open a port of their own, stop if it reports an error text, and run
 * their exchange on it. The mode switch probes with a text command first, and the outcome picks
 * the dialect.
 */
#include "MonitorProtocol.h"

#include <cstring>

#include "SysExFrame.h"

namespace {

constexpr size_t kTextReplySize = 40;

const char* TextSwitchCommand(MonitorMode mode) {
  switch (mode) {
    case MonitorMode::Boot:
      return "XB";
    case MonitorMode::Test:
      return "XT";
    case MonitorMode::Application:
      return "XA";
  }
  // Reached only by a value outside the three modes; WriteTextCommand measures the result with
  // strlen, so the mode must be one of them.
  return nullptr;
}

}  // namespace

const char* MonitorModeName(MonitorMode mode) {
  switch (mode) {
    case MonitorMode::Boot:
      return "Boot";
    case MonitorMode::Test:
      return "Test";
    case MonitorMode::Application:
      return "Application";
  }
  return "";
}

std::string ExtractReplyText(const uint8_t* reply, size_t size) {
  std::string text;
  // Index 0 is skipped unchecked. After a short reply the zero fill ends the text: bytes '&', 'T',
  // '1', 0 give "T1".
  for (size_t i = 1; i < size && i < kTextReplySize; ++i) {
    if (reply[i] < 0x20 || reply[i] > 0x7F) break;
    text += static_cast<char>(reply[i]);
  }
  return text;
}

bool DecodeIdentityReply(const uint8_t* reply, size_t received, MonitorIdentity& identity) {
  // The length is tested first, so no header byte is examined before the whole header has arrived.
  if (received < kIdentityHeader || reply[0] != kSysExStart || reply[kIdentityCommandIndex] != kIdentityReply)
    return false;
  const size_t count = reply[kIdentityEntryCountIndex];
  // Only entries that will be stored must have arrived: a reported count of 12 requires 10
  // entries, while entryCount still becomes 12.
  const size_t stored = count < kVersionSlots ? count : kVersionSlots;
  if (received < kIdentityHeader + kIdentityEntrySize * stored) return false;
  // Each byte is taken whole; the monitor keeps them below 0x80, giving 28 bits.
  const uint8_t* serial = reply + kIdentitySerialIndex;
  // Seven bits per byte, highest first: 0, 0, 1, 2 give 1 * 128 + 2 = 130.
  identity.serialNumber = static_cast<int32_t>((uint32_t{serial[0]} << 21) | (uint32_t{serial[1]} << 14) |
                                               (uint32_t{serial[2]} << 7) | uint32_t{serial[3]});
  identity.modelCode = reply[kIdentityModelIndex];
  identity.positionCode = reply[kIdentityPositionIndex];
  identity.entryCount = count;
  for (size_t i = 0; i < stored; ++i) {
    const uint8_t* e = reply + kIdentityHeader + kIdentityEntrySize * i;
    identity.versions[i] = VersionEntry{e[0], e[1], e[2]};
  }
  return true;
}

bool MonitorProtocol::SendTextCommand(const char* command, SerialPort& port) { return Exchange(command, port, false); }

bool MonitorProtocol::Exchange(const char* command, SerialPort& port, bool switchProbe) {
  return WriteTextCommand(command, port) && ReadText(port, switchProbe);
}

bool MonitorProtocol::WriteTextCommand(const char* command, SerialPort& port) {
  // Cleared before the length check, so a refused command leaves no earlier reply behind.
  m_replyText.clear();
  const size_t length = std::strlen(command);
  if (length > kMaxCommandLength) return false;
  char framed[kMaxCommandLength + 3];  // "&", command, LF and the terminating zero
  framed[0] = '&';
  std::memcpy(framed + 1, command, length);
  framed[length + 1] = '\n';
  framed[length + 2] = '\0';
  // The terminating zero stays off the wire: "H" goes out as three bytes, '&', 'H' and LF.
  return port.Write(reinterpret_cast<unsigned char*>(framed), length + 2);
}

bool MonitorProtocol::ReadTextReply(SerialPort& port) { return ReadText(port, false); }

bool MonitorProtocol::ReadText(SerialPort& port, bool switchProbe) {
  m_replyText.clear();
  // The zeros matter: the whole buffer, not the received count, is handed to ExtractReplyText,
  // which stops at the first zero.
  unsigned char reply[kTextReplySize] = {};
  if (!port.ReadReply(reply, sizeof reply, ReplyShape::TextLine, switchProbe)) return false;
  m_replyText = ExtractReplyText(reply, sizeof reply);
  return true;
}

bool MonitorProtocol::ProbeTextMode(SerialPort& port, Probe probe) {
  // An exchange can succeed with an empty text, when the byte at index 1 is not printable, so
  // emptiness is tested before the first character.
  return Exchange("H", port, probe == Probe::ForSwitch) && !m_replyText.empty() && m_replyText[0] == 'T';
}

bool MonitorProtocol::SendModeMessage(MonitorMode mode, SerialPort& port) {
  // The mask keeps the mode below 0x80, as SysEx data bytes must be.
  const unsigned char message[] = {
      kSysExStart, 0x7F, 0x64, static_cast<unsigned char>(static_cast<uint8_t>(mode) & 0x7F), 0x6F, kSysExEnd};
  std::memcpy(m_sendBuffer, message, sizeof message);
  return port.Write(m_sendBuffer, sizeof message);
}

bool MonitorProtocol::QueryIdentity(SerialPort& port, int32_t& positionCode, VersionEntry* versions,
                                    int32_t& serialNumber, int32_t& modelCode) {
  const unsigned char request[] = {kSysExStart, 0x7F, 0x66, kSysExEnd};
  std::memcpy(m_sendBuffer, request, sizeof request);
  port.Write(m_sendBuffer, sizeof request);  // the reply is awaited whatever the write gave

  if (!port.ReadReply(m_receiveBuffer, sizeof m_receiveBuffer, ReplyShape::SysEx)) return false;
  // Decoding into a local keeps a rejected reply from changing the caller's values.
  MonitorIdentity identity;
  if (!DecodeIdentityReply(m_receiveBuffer, port.LastReadCount(), identity)) return false;
  positionCode = identity.positionCode;
  serialNumber = identity.serialNumber;
  modelCode = identity.modelCode;
  const size_t stored = identity.entryCount < kVersionSlots ? identity.entryCount : kVersionSlots;
  // The caller's array needs room for kVersionSlots entries; those past the stored ones keep their
  // old contents.
  for (size_t i = 0; i < stored; ++i) versions[i] = identity.versions[i];
  return true;
}

bool SetMonitorMode(std::string& errorText, MonitorMode mode) {
  return SetMonitorMode(errorText, mode, PortAddress::OfName(g_portName));
}

bool SetMonitorMode(std::string& errorText, MonitorMode mode, const PortAddress& address) {
  SerialPort port;
  port.Open(address, g_portName);
  if (!port.ErrorText().empty()) {
    errorText = port.ErrorText();
    return false;
  }
  MonitorProtocol protocol;
  if (protocol.ProbeTextMode(port, MonitorProtocol::Probe::ForSwitch)) {
    // The monitor's answer to the switch command is not needed, only that the command went out.
    if (!protocol.WriteTextCommand(TextSwitchCommand(mode), port)) {
      errorText = port.ErrorText();
      return false;
    }
    protocol.ReadTextReply(port);
    return true;
  }
  // Every failed probe ends up here, whether the write failed, no reply came or the text did not
  // begin with 'T'.
  if (protocol.SendModeMessage(mode, port)) return true;
  errorText = port.ErrorText();
  return false;
}

bool ReadMonitorIdentity(int32_t& positionCode, VersionEntry* versions, int32_t& serialNumber, int32_t& modelCode) {
  return ReadMonitorIdentity(positionCode, versions, serialNumber, modelCode, PortAddress::OfName(g_portName));
}

bool ReadMonitorIdentity(int32_t& positionCode, VersionEntry* versions, int32_t& serialNumber, int32_t& modelCode,
                         const PortAddress& address) {
  SerialPort port;
  port.Open(address, g_portName);
  if (!port.ErrorText().empty()) return false;
  MonitorProtocol protocol;
  return protocol.QueryIdentity(port, positionCode, versions, serialNumber, modelCode);
}
