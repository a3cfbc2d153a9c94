#include "Rfc2217SerialDevice.h"

#include <cstdio>

#include "NetResolve.h"
#include "NetSocket.h"

using namespace telnet;

namespace {

// Com port option commands from the client; the server answers each with the command + 100.
constexpr uint8_t kSetBaudRate = 1;
constexpr uint8_t kSetDataSize = 2;
constexpr uint8_t kSetParity = 3;
constexpr uint8_t kSetStopSize = 4;
constexpr uint8_t kSetControl = 5;
constexpr uint8_t kServerOffset = 100;

// SET-CONTROL values.
constexpr uint8_t kNoFlowControl = 1;
constexpr uint8_t kDtrOn = 8;
constexpr uint8_t kDtrOff = 9;
constexpr uint8_t kRtsOn = 11;
constexpr uint8_t kRtsOff = 12;

bool Allowed(uint8_t option, bool ours) {
  return option == kBinary || option == kSuppressGoAhead || (ours && option == kComPort);
}

void AddSubnegotiation(uint8_t command, const std::vector<uint8_t>& value, std::vector<uint8_t>& out) {
  out.insert(out.end(), {kIac, kSb, kComPort, command});
  TelnetEscape(value.data(), value.size(), out);
  out.insert(out.end(), {kIac, kSe});
}

// One setting sent and the answer that confirms it.
struct Setting {
  const char* name;  // "the baud rate"
  uint8_t command;
  std::vector<uint8_t> value;
};

std::string ValueText(const Setting& setting, const std::vector<uint8_t>& value) {
  if (value.empty()) return "nothing";
  switch (setting.command) {
    case kSetBaudRate: {
      uint32_t baud = 0;
      for (uint8_t b : value) baud = (baud << 8) | b;
      return std::to_string(baud);
    }
    case kSetParity: {
      static const char* const kNames[] = {"?", "none", "odd", "even", "mark", "space"};
      return value[0] < 6 ? kNames[value[0]] : std::to_string(value[0]);
    }
    case kSetStopSize: {
      static const char* const kNames[] = {"?", "1", "2", "1.5"};
      return value[0] < 4 ? kNames[value[0]] : std::to_string(value[0]);
    }
    case kSetControl:
      switch (value[0]) {
        case kNoFlowControl:
          return "off";
        case 2:
          return "XON/XOFF";
        case 3:
          return "hardware";
        case kDtrOn:
          return "on";
        case kDtrOff:
          return "off";
        case kRtsOn:
          return "on";
        case kRtsOff:
          return "off";
        default:
          return "control value " + std::to_string(value[0]);
      }
    default:
      return std::to_string(value[0]);
  }
}

// Which SET-CONTROL answer belongs to which setting: the server answers each kind with a value
// of the same group (flow control 0..3 and 14..19, DTR 7..9, RTS 10..12).
int ControlGroup(uint8_t value) {
  if (value >= 7 && value <= 9) return 1;
  if (value >= 10 && value <= 12) return 2;
  if (value >= 4 && value <= 6) return 3;  // break: never sent
  return 0;
}

}  // namespace

Rfc2217SerialDevice::Rfc2217SerialDevice(std::string host, uint16_t port, std::string addressText)
    : TcpSerialDevice(std::move(host), port, std::move(addressText)) {}

bool Rfc2217SerialDevice::Negotiate() {
  m_decoder = TelnetDecoder();
  m_us.fill(OptionState::No);
  m_him.fill(OptionState::No);
  m_answers.clear();
  m_reply.clear();

  std::vector<uint8_t> out;
  Request(kWill, kBinary, out);
  Request(kDo, kBinary, out);
  Request(kWill, kSuppressGoAhead, out);
  Request(kDo, kSuppressGoAhead, out);
  Request(kWill, kComPort, out);
  const uint64_t deadline = NetNowUs() + uint64_t{kAnswerTimeoutMs} * 1000u;
  if (!SendRaw(out, deadline)) return false;

  // Suppress-go-ahead is asked for but not waited for: a binary line without go-aheads works
  // either way.
  while (m_us[kBinary] == OptionState::WantYes || m_him[kBinary] == OptionState::WantYes ||
         m_us[kComPort] == OptionState::WantYes) {
    if (NetNowUs() >= deadline) {
      Fail("the server did not answer the Telnet option requests within " + SecondsText(kAnswerTimeoutMs));
      return false;
    }
    if (!PumpUntil(deadline)) return false;
  }
  if (m_us[kComPort] != OptionState::Yes) {
    Fail("the server does not offer serial port control (RFC 2217); tcp:// reaches a raw port");
    return false;
  }
  if (m_us[kBinary] != OptionState::Yes || m_him[kBinary] != OptionState::Yes) {
    Fail("the server refused binary transmission");
    return false;
  }
  return true;
}

bool Rfc2217SerialDevice::SetLineSettings(const LineSettings& settings) {
  // ser2net agrees the options before it turns a client away, so its refusal may come here.
  for (int attempt = 0;; ++attempt) {
    if (SetLine(settings)) return true;
    if (!TurnedAway(attempt) || !Open()) return false;
  }
}

bool Rfc2217SerialDevice::SetLine(const LineSettings& settings) {
  if (!TcpSerialDevice::SetLineSettings(settings)) return false;
  const uint32_t baud = settings.baudRate;
  // Local codes: parity 0 none, 1 odd, 2 even, 3 mark, 4 space; stop bits 0 one, 1 one and a
  // half, 2 two. The option's codes start at 1.
  static const uint8_t kStopSizes[] = {1, 3, 2};
  if (settings.parity > 4 || settings.stopBits > 2) return false;
  const std::vector<Setting> wanted = {
      {"the baud rate",
       kSetBaudRate,
       {static_cast<uint8_t>(baud >> 24), static_cast<uint8_t>(baud >> 16), static_cast<uint8_t>(baud >> 8),
        static_cast<uint8_t>(baud)}},
      {"the data size", kSetDataSize, {settings.byteSize}},
      {"the parity", kSetParity, {static_cast<uint8_t>(settings.parity + 1)}},
      {"the stop bits", kSetStopSize, {kStopSizes[settings.stopBits]}},
      {"flow control", kSetControl, {kNoFlowControl}},
      // The local backends leave DTR and RTS raised, as opening a port raises them.
      {"DTR", kSetControl, {kDtrOn}},
      {"RTS", kSetControl, {kRtsOn}},
  };
  std::vector<uint8_t> out;
  for (const Setting& s : wanted) AddSubnegotiation(s.command, s.value, out);
  // A final query of the baud rate (value 0), which every server answers: the server handles its
  // commands in order, so by its answer every earlier answer has come.
  AddSubnegotiation(kSetBaudRate, {0, 0, 0, 0}, out);

  m_answers.clear();
  const uint64_t deadline = NetNowUs() + uint64_t{kAnswerTimeoutMs} * 1000u;
  if (!SendRaw(out, deadline)) return false;
  auto baudAnswers = [this] { return BaudAnswers(); };
  while (baudAnswers() < 2) {
    if (NetNowUs() >= deadline) break;
    if (!PumpUntil(deadline)) return false;
  }

  // Each setting against the first answer of its kind. DTR and RTS may go unanswered: a server
  // whose line has no modem lines to switch (a pseudo-terminal behind ser2net) stays silent on
  // them, and the monitor's line has no handshake; any answer they get must confirm them.
  std::vector<bool> used(m_answers.size(), false);
  for (const Setting& s : wanted) {
    const Answer* answer = nullptr;
    for (size_t i = 0; i < m_answers.size() && !answer; ++i) {
      const Answer& a = m_answers[i];
      if (used[i] || a.command != s.command + kServerOffset) continue;
      if (s.command == kSetControl && (a.value.empty() || ControlGroup(a.value[0]) != ControlGroup(s.value[0])))
        continue;
      used[i] = true;
      answer = &a;
    }
    const bool optional = s.command == kSetControl && s.value[0] != kNoFlowControl;
    if (!answer) {
      if (optional) continue;
      // With the closing query answered, the server passed over this setting.
      Fail("the server did not answer the setting of " + std::string(s.name) +
           (baudAnswers() < 2 ? " within " + SecondsText(kAnswerTimeoutMs) : std::string()));
      return false;
    }
    if (answer->value != s.value) {
      Fail("the server did not confirm " + std::string(s.name) + " " + ValueText(s, s.value) + " (it answered " +
           ValueText(s, answer->value) + ")");
      return false;
    }
  }
  // The closing query's answer: the line must still run at the rate set.
  const Answer* query = nullptr;
  for (size_t i = 0; i < m_answers.size(); ++i)
    if (!used[i] && m_answers[i].command == kSetBaudRate + kServerOffset) query = &m_answers[i];
  if (!query) {
    Fail("the server did not answer the baud rate query within " + SecondsText(kAnswerTimeoutMs));
    return false;
  }
  if (query->value != wanted[0].value) {
    Fail("the server's line does not keep the baud rate " + ValueText(wanted[0], wanted[0].value) + " (it reports " +
         ValueText(wanted[0], query->value) + ")");
    return false;
  }
  return true;
}

int Rfc2217SerialDevice::BaudAnswers() const {
  int n = 0;
  for (const Answer& a : m_answers) n += a.command == kSetBaudRate + kServerOffset;
  return n;
}

void Rfc2217SerialDevice::Drain() {
  // The server takes its stream in order: once it answers a query sent after the data, it has
  // passed the data on to its line, which then needs its time to carry it.
  std::vector<uint8_t> query;
  AddSubnegotiation(kSetBaudRate, {0, 0, 0, 0}, query);
  const int before = BaudAnswers();
  const uint64_t deadline = NetNowUs() + uint64_t{kDrainAnswerMs} * 1000u;
  if (SendRaw(query, deadline)) {
    while (BaudAnswers() == before && NetNowUs() < deadline && PumpUntil(deadline)) {
    }
  }
  WaitLineTime(NetNowUs());
}

void Rfc2217SerialDevice::Decode(const uint8_t* raw, size_t length) {
  std::vector<TelnetCommand> commands;
  m_decoded.clear();
  m_decoder.Feed(raw, length, m_decoded, commands);
  m_data.Push(m_decoded.data(), m_decoded.size());
  for (const TelnetCommand& c : commands) Take(c);
  if (!m_reply.empty()) {
    std::vector<uint8_t> reply;
    reply.swap(m_reply);
    // Answers to the server's own requests; a failure here shows at the next send or read.
    SendRaw(reply, NetNowUs() + uint64_t{kAnswerTimeoutMs} * 1000u);
  }
}

void Rfc2217SerialDevice::Encode(const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
  TelnetEscape(data, length, out);
}

void Rfc2217SerialDevice::Request(uint8_t verb, uint8_t option, std::vector<uint8_t>& out) {
  (verb == kWill ? m_us : m_him)[option] = OptionState::WantYes;
  out.insert(out.end(), {kIac, verb, option});
}

void Rfc2217SerialDevice::Take(const TelnetCommand& command) {
  const uint8_t option = command.option;
  switch (command.verb) {
    case kWill:
    case kDo: {
      const bool ours = command.verb == kDo;
      OptionState& state = (ours ? m_us : m_him)[option];
      if (state == OptionState::WantYes) {
        state = OptionState::Yes;
      } else if (state == OptionState::No) {
        const bool allowed = Allowed(option, ours);
        if (allowed) state = OptionState::Yes;
        const uint8_t verb = ours ? (allowed ? kWill : kWont) : (allowed ? kDo : kDont);
        m_reply.insert(m_reply.end(), {kIac, verb, option});
      }
      break;
    }
    case kWont:
    case kDont: {
      const bool ours = command.verb == kDont;
      OptionState& state = (ours ? m_us : m_him)[option];
      if (state == OptionState::Yes) m_reply.insert(m_reply.end(), {kIac, ours ? kWont : kDont, option});
      state = OptionState::No;
      break;
    }
    case kSb:
      // Answers to our settings; notifications (line and modem state, flow control) are not
      // looked at.
      if (option == kComPort && !command.parameters.empty() && command.parameters[0] > kServerOffset &&
          command.parameters[0] <= kServerOffset + kSetControl)
        m_answers.push_back({command.parameters[0], {command.parameters.begin() + 1, command.parameters.end()}});
      break;
    default:
      break;
  }
}
