#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "MonitorProtocol.h"
#include "Scenario.h"
#include "SerialPeer.h"

// A simulated monitor: the far end of a serial line, driven by a Scenario. It takes bytes as
// they come (a message may be split over several calls, several may share one) and answers with
// timed chunks; the caller delivers them, on a virtual line or a pseudo-terminal. No OS calls.
//
// Text commands ("&" command LF) are taken in Test mode only unless the scenario says otherwise;
// a reply is the lead byte, the text and the line end (CR LF). SysEx messages (F0 ... F7): the mode message
// switches the mode in any mode when its checksum holds; the identity request is answered in
// Boot mode only. Anything else is ignored.
class MonitorSimulator : public SerialPeer {
 public:
  explicit MonitorSimulator(const Scenario& scenario = Scenario());

  std::vector<PeerChunk> Receive(const uint8_t* data, size_t length) override;

  MonitorMode Mode() const { return m_mode; }
  // True once the monitor has stopped answering or hung up the line.
  bool Stopped() const { return m_stopped; }
  // Every FE row it answered, in order.
  const std::vector<int>& RowsAnswered() const { return m_rowsAnswered; }

  // One line per message received and per answer or reason for none, e.g.
  // "<- &FE8" and "-> +20ms >0x1F\r\n".
  const std::string& Log() const { return m_log; }
  void ClearLog() { m_log.clear(); }

  // The identity reply the scenario sends, checksum and end byte included, with its echo, entry
  // count and cut faults applied.
  static std::vector<uint8_t> IdentityReply(const Scenario& scenario);

 private:
  enum class Parse { Idle, Text, SysEx };

  void Complete(std::vector<PeerChunk>& out);
  void HandleText(const std::string& command, std::vector<PeerChunk>& out);
  void HandleSysEx(const std::vector<uint8_t>& message, std::vector<PeerChunk>& out);
  bool Deaf() const;
  void SwitchMode(MonitorMode mode);
  void AnswerText(const std::string& text, std::vector<PeerChunk>& out);
  void Answer(std::vector<uint8_t> bytes, std::vector<PeerChunk>& out);
  void AfterRow(int row, std::vector<PeerChunk>& out);
  void Note(const std::string& line);

  Scenario m_scenario;
  MonitorMode m_mode;
  bool m_stopped = false;
  bool m_switched = false;  // the message being handled switched the mode
  Parse m_parse = Parse::Idle;
  std::vector<uint8_t> m_message;  // the message being received
  std::vector<int> m_rowsAnswered;
  std::string m_log;
};
