/*
 * Turns the host's bytes into the timed answers of a simulated monitor. Receive assembles messages
 * with a small state machine whose state outlives the call, and Complete passes each finished one
 * to HandleText or HandleSysEx. These check mode and scenario, then build the reply through
 * AnswerText and Answer, which cut it into chunks. The mode and the stopped flag carry over from
 * one message to the next, so the order of messages decides what is answered. Delays are only
 * numbers attached to chunks: nothing here waits. Each step also leaves a line in the log, which
 * grows until the caller clears it.
 */
#include "MonitorSimulator.h"

#include <algorithm>

namespace {

// The simulator spells the protocol out itself instead of taking link/'s constants (SysExFrame.h,
// MonitorProtocol.cpp): a test double that shared the code under test would mirror its faults.
constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kSysExEnd = 0xF7;
constexpr uint8_t kModeCommand = 0x64;
constexpr uint8_t kIdentityRequest = 0x66;
constexpr uint8_t kIdentityReply = 0x67;
constexpr size_t kModeMessageLength = 7;
constexpr size_t kIdentityRequestLength = 5;
constexpr size_t kMaxTextCommand = 64;  // the host frames at most 27 characters
constexpr size_t kMaxSysEx = 515;       // the host's SysEx buffers

// (xor of the bytes before the checksum + total length) mod 128, as the host completes SysEx.
uint8_t SysExChecksum(const uint8_t* bytes, size_t beforeChecksum, size_t totalLength) {
  // For the identity request F0 7F 66 the xor is E9 (233); with the total length of 5 that makes
  // 238, and mod 128 gives 6E. The modulus keeps the checksum below 0x80, where Receive would take
  // it for a broken message.
  uint8_t x = 0;
  for (size_t i = 0; i < beforeChecksum; ++i) x ^= bytes[i];
  return static_cast<uint8_t>((x + totalLength) % 128);
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// The backslash is escaped as well, so a received "\r" of two characters can't be mistaken for a
// carriage return. No raw line feed gets through, which keeps a log entry on one line for
// PtyServer::TraceLog to split.
std::string Printable(const std::vector<uint8_t>& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    if (b == '\r')
      out += "\\r";
    else if (b == '\n')
      out += "\\n";
    else if (b == '\\')
      out += "\\\\";
    else if (b < 0x20 || b >= 0x7F)
      out += std::string("\\x") + kHex[b >> 4] + kHex[b & 15];
    else
      out += static_cast<char>(b);
  }
  return out;
}

std::string Describe(const std::vector<uint8_t>& bytes) {
  return !bytes.empty() && bytes[0] == kSysExStart ? Hex(bytes) : Printable(bytes);
}

// The row of a "FE<i>" query in its plain decimal form, or -1.
int ParameterRow(const std::string& command) {
  if (command.size() < 3 || command.size() > 4 || command.compare(0, 2, "FE") != 0) return -1;
  int row = 0;
  for (size_t i = 2; i < command.size(); ++i) {
    if (command[i] < '0' || command[i] > '9') return -1;
    row = row * 10 + (command[i] - '0');
  }
  // Converting the number back rejects leading zeros: "FE07" gives row 7, but "7" differs from
  // "07". The length check above has already limited the row to two digits, so the sum can't
  // overflow.
  if (std::to_string(row) != command.substr(2) || row >= kMonitorParameterCount) return -1;
  return row;
}

}  // namespace

MonitorSimulator::MonitorSimulator(const Scenario& scenario) : m_scenario(scenario), m_mode(scenario.startMode) {}

std::vector<uint8_t> MonitorSimulator::IdentityReply(const Scenario& s) {
  // A negative identityEntries means the true number of versions; any other value is sent as the
  // count, even if it disagrees with the list.
  const size_t count = s.identityEntries < 0 ? s.versions.size() : static_cast<size_t>(s.identityEntries);
  std::vector<uint8_t> reply = {kSysExStart, 0x7F, s.identityEcho ? kIdentityRequest : kIdentityReply};
  // The serial number travels as four groups of 7 bits, highest first: 1000 is 7 * 128 + 104 and
  // goes out as 00 00 07 68.
  for (int shift = 21; shift >= 0; shift -= 7) reply.push_back(static_cast<uint8_t>((s.serialNumber >> shift) & 0x7F));
  reply.push_back(s.modelCode);
  reply.push_back(s.positionCode);
  reply.push_back(static_cast<uint8_t>(count));
  for (size_t i = 0; i < count; ++i) {
    // Entries beyond the given versions: application kind, 9.<i>, so that a host storing more
    // than it should shows a version that gives it away.
    const VersionEntry e = i < s.versions.size() ? s.versions[i] : VersionEntry{3, 9, static_cast<uint8_t>(i)};
    reply.insert(reply.end(), {e.kind, e.major, e.minor});
  }
  // The length in the checksum includes the checksum and the end byte, which are not in the vector
  // yet, hence the + 2. With four versions that is 10 + 12 + 2 = 24.
  reply.push_back(SysExChecksum(reply.data(), reply.size(), reply.size() + 2));
  reply.push_back(kSysExEnd);
  // Cutting comes last, so a shortened reply loses its tail while its count and other bytes still
  // describe the full one. A length of 0, or one not below the full size, changes nothing.
  if (s.identityLength > 0 && s.identityLength < reply.size()) reply.resize(s.identityLength);
  return reply;
}

std::vector<PeerChunk> MonitorSimulator::Receive(const uint8_t* data, size_t length) {
  std::vector<PeerChunk> out;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t b = data[i];
    // A start byte begins a new message wherever it comes; what was half received is dropped.
    if (b == '&' && m_parse != Parse::SysEx) {
      m_parse = Parse::Text;
      m_message.clear();
      continue;
    }
    if (b == kSysExStart) {
      m_parse = Parse::SysEx;
      m_message.assign(1, b);
      continue;
    }
    switch (m_parse) {
      case Parse::Idle:
        break;  // noise between messages
      case Parse::Text:
        if (b == '\n') {
          Complete(out);
        } else if (m_message.size() == kMaxTextCommand) {
          Note("<- over-long text command dropped");
          m_parse = Parse::Idle;
        } else {
          m_message.push_back(b);
        }
        break;
      case Parse::SysEx:
        m_message.push_back(b);
        // The end byte is tested first because it is itself above 0x7F and would otherwise count
        // as broken. It may also be the 515th byte, the last one that fits.
        if (b == kSysExEnd) {
          Complete(out);
        } else if (b >= 0x80 || m_message.size() == kMaxSysEx) {
          Note("<- broken SysEx dropped: " + Hex(m_message));
          m_parse = Parse::Idle;
        }
        break;
    }
  }
  return out;
}

void MonitorSimulator::Complete(std::vector<PeerChunk>& out) {
  // Taken before the handlers run, so that the message which makes the monitor stop still gets its
  // answer or burst, and the change can be noted below.
  const bool deaf = Deaf();
  // SwitchMode only ever sets this flag, so it has to be cleared for each message.
  m_switched = false;
  std::vector<PeerChunk> answer;
  if (m_parse == Parse::Text)
    HandleText(std::string(m_message.begin(), m_message.end()), answer);
  else
    HandleSysEx(m_message, answer);
  m_parse = Parse::Idle;
  m_message.clear();
  if (!deaf && m_scenario.floodBytes > 0) {
    // A babbling line: whatever the message was, a burst instead of the answer.
    static const char kPattern[] = "0123456789";
    PeerChunk burst{m_scenario.replyDelayMs, std::vector<uint8_t>(m_scenario.floodBytes), false};
    for (size_t i = 0; i < burst.bytes.size(); ++i) burst.bytes[i] = static_cast<uint8_t>(kPattern[i % 10]);
    answer.clear();
    answer.push_back(std::move(burst));
  }
  for (PeerChunk& chunk : answer) {
    std::string note = "-> +" + std::to_string(chunk.delayMs) + "ms ";
    if (chunk.hangUp)
      note += "hang-up";
    else if (chunk.bytes.size() > 64)
      note += std::to_string(chunk.bytes.size()) + " bytes";
    else
      note += Describe(chunk.bytes);
    Note(note);
    out.push_back(std::move(chunk));
  }
  // Noted after the answer, which the monitor gives before it changes mode.
  if (m_switched) Note("   now in " + std::string(MonitorModeName(m_mode)) + " mode");
  if (!deaf && Deaf()) Note("   stops answering");
}

bool MonitorSimulator::Deaf() const { return m_scenario.silent || m_stopped; }

void MonitorSimulator::HandleText(const std::string& command, std::vector<PeerChunk>& out) {
  // Logged before any check, so ignored commands show up too.
  Note("<- &" + Printable(std::vector<uint8_t>(command.begin(), command.end())));
  if (Deaf()) {
    Note("   no answer: " + std::string(m_scenario.silent ? "silent" : "stopped"));
    return;
  }
  if (m_mode != MonitorMode::Test && !m_scenario.textInAllModes) {
    Note("   no answer: text commands are not taken in " + std::string(MonitorModeName(m_mode)) + " mode");
    return;
  }
  const int row = ParameterRow(command);
  if (command == "H") {
    AnswerText(m_scenario.probeReply, out);
  } else if (command == "XB" || command == "XT" || command == "XA") {
    // An empty switch reply means a silent switch, whereas an empty probe reply still sends the
    // lead byte and line end.
    if (!m_scenario.switchReply.empty()) AnswerText(m_scenario.switchReply, out);
    SwitchMode(command[1] == 'B'   ? MonitorMode::Boot
               : command[1] == 'T' ? MonitorMode::Test
                                   : MonitorMode::Application);
  } else if (row >= 0) {
    AnswerText(m_scenario.parameters[row], out);
    AfterRow(row, out);
  } else if (!m_scenario.unknownReply.empty()) {
    AnswerText(m_scenario.unknownReply, out);
  } else {
    Note("   no answer: unknown command");
  }
}

void MonitorSimulator::HandleSysEx(const std::vector<uint8_t>& m, std::vector<PeerChunk>& out) {
  Note("<- " + Hex(m));
  if (Deaf()) {
    Note("   no answer: " + std::string(m_scenario.silent ? "silent" : "stopped"));
    return;
  }
  // The size test guards the index of the checksum, the last byte but one. As the check comes
  // before the type is looked at, a damaged message can't switch the mode.
  if (m.size() < 3 || m[m.size() - 2] != SysExChecksum(m.data(), m.size() - 2, m.size())) {
    Note("   ignored: bad checksum");
    return;
  }
  if (m.size() == kModeMessageLength && m[1] == 0x7F && m[2] == kModeCommand && m[4] == 0x6F) {
    // The range is checked before the cast, which relies on MonitorMode using the numbers 1 to 3.
    // The switch itself sends no reply.
    if (m[3] >= 1 && m[3] <= 3)
      SwitchMode(static_cast<MonitorMode>(m[3]));
    else
      Note("   ignored: no such mode");
  } else if (m.size() == kIdentityRequestLength && m[1] == 0x7F && m[2] == kIdentityRequest) {
    if (m_mode != MonitorMode::Boot)
      Note("   no answer: identity is given in Boot mode only");
    else if (m_scenario.noIdentity)
      Note("   no answer: no identity");
    else
      Answer(IdentityReply(m_scenario), out);
  } else {
    Note("   ignored: unknown message");
  }
}

void MonitorSimulator::SwitchMode(MonitorMode mode) {
  m_mode = mode;
  m_switched = true;
}

void MonitorSimulator::AnswerText(const std::string& text, std::vector<PeerChunk>& out) {
  std::vector<uint8_t> reply;
  reply.push_back(m_scenario.leadByte);
  reply.insert(reply.end(), text.begin(), text.end());
  reply.insert(reply.end(), m_scenario.lineEnd.begin(), m_scenario.lineEnd.end());
  // In ascending order, so that each byte ends up at its index of the final reply.
  for (const ReplyInsert& insert : m_scenario.inserts)
    reply.insert(reply.begin() + static_cast<std::ptrdiff_t>(std::min(insert.index, reply.size())), insert.byte);
  Answer(std::move(reply), out);
}

void MonitorSimulator::Answer(std::vector<uint8_t> bytes, std::vector<PeerChunk>& out) {
  if (m_scenario.gapMs == 0 || bytes.size() <= m_scenario.pieceBytes) {
    out.push_back({m_scenario.replyDelayMs, std::move(bytes), false});
    return;
  }
  // The step must be at least 1 or the loop would never end; the piece_bytes key accepts no less.
  // With 25 bytes, pieces of 10, a reply delay of 20 ms and a gap of 5 ms, the pieces hold 10, 10
  // and 5 bytes and are due after 20, 25 and 30 ms, since each delay counts from the chunk before.
  const size_t step = m_scenario.pieceBytes;
  for (size_t at = 0; at < bytes.size(); at += step) {
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(at);
    const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at + step, bytes.size()));
    out.push_back({at == 0 ? m_scenario.replyDelayMs : m_scenario.gapMs, std::vector<uint8_t>(begin, end), false});
  }
}

void MonitorSimulator::AfterRow(int row, std::vector<PeerChunk>& out) {
  m_rowsAnswered.push_back(row);
  // A setting of -1 matches no row and so turns the fault off. If both settings name the same row,
  // the hang-up wins. Its chunk follows the row's answer, so its delay counts from the end of that
  // answer. Nothing clears m_stopped again.
  if (row == m_scenario.hangUpAfterRow) {
    out.push_back({m_scenario.hangUpDelayMs, {}, true});
    m_stopped = true;
  } else if (row == m_scenario.stopAfterRow) {
    m_stopped = true;
  }
}

void MonitorSimulator::Note(const std::string& line) {
  m_log += line;
  m_log += '\n';
}
