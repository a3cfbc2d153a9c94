#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Telnet's framing of a byte stream (RFC 854): data bytes, with 0xFF doubled, and commands that
// start with IAC (0xFF).
namespace telnet {
constexpr uint8_t kSe = 240;
constexpr uint8_t kNop = 241;
constexpr uint8_t kSb = 250;
constexpr uint8_t kWill = 251;
constexpr uint8_t kWont = 252;
constexpr uint8_t kDo = 253;
constexpr uint8_t kDont = 254;
constexpr uint8_t kIac = 255;

constexpr uint8_t kBinary = 0;
constexpr uint8_t kSuppressGoAhead = 3;
constexpr uint8_t kComPort = 44;
}  // namespace telnet

// One command taken out of the stream: WILL/WONT/DO/DONT with its option, SB with its option and
// parameter bytes (undoubled), or a command of two bytes (NOP, GA, ...) with option 0.
struct TelnetCommand {
  uint8_t verb = 0;
  uint8_t option = 0;
  std::vector<uint8_t> parameters;
};

// Separates data from commands in what a Telnet peer sends. Keeps its state between calls, so a
// command or a doubled 0xFF may be split across reads.
class TelnetDecoder {
 public:
  // Appends the data bytes of `raw` to `data` and its complete commands to `commands`.
  void Feed(const uint8_t* raw, size_t length, std::vector<uint8_t>& data, std::vector<TelnetCommand>& commands);

 private:
  enum class State : uint8_t { Data, Iac, Option, Sub, SubIac };
  // A subnegotiation longer than this is no answer we wait for: its bytes are dropped up to its end.
  static constexpr size_t kMaxParameters = 64;

  State m_state = State::Data;
  TelnetCommand m_command;
};

// `data` with every 0xFF doubled, appended to `out`.
void TelnetEscape(const uint8_t* data, size_t length, std::vector<uint8_t>& out);
