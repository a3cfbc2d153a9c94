#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "TcpSerialDevice.h"
#include "TelnetCodec.h"

// A serial line behind a Telnet server with the com port option ("rfc2217://HOST:PORT"). Open
// agrees binary transmission both ways, suppress-go-ahead and the com port option;
// SetLineSettings sets the server's line as a local port is set (baud rate, data size, parity,
// stop bits, no flow control, DTR and RTS on) and checks the server's answer to each. 0xFF is
// doubled on the way out; Telnet commands in the stream never reach the reader.
class Rfc2217SerialDevice final : public TcpSerialDevice {
 public:
  // The server must answer the option requests, and the line settings, within this.
  static constexpr uint32_t kAnswerTimeoutMs = 2000;
  // Before a close, the server's answer to a query sent after the last data is awaited this long.
  static constexpr uint32_t kDrainAnswerMs = 500;

  Rfc2217SerialDevice(std::string host, uint16_t port, std::string addressText);

  bool SetLineSettings(const LineSettings& settings) override;

 protected:
  bool Negotiate() override;
  void Drain() override;
  void Decode(const uint8_t* raw, size_t length) override;
  void Encode(const uint8_t* data, size_t length, std::vector<uint8_t>& out) override;

 private:
  // One side of an option, as RFC 1143 keeps it, without its queue: a request in flight is
  // answered once and a refusal is never argued with.
  enum class OptionState : uint8_t { No, Yes, WantYes };
  struct Answer {
    uint8_t command;
    std::vector<uint8_t> value;
  };

  int BaudAnswers() const;
  // One attempt of SetLineSettings on the connection as it is.
  bool SetLine(const LineSettings& settings);
  void Take(const TelnetCommand& command);
  void Request(uint8_t verb, uint8_t option, std::vector<uint8_t>& out);

  TelnetDecoder m_decoder;
  std::vector<uint8_t> m_decoded;        // the data bytes of one Decode, on their way to m_data
  std::vector<uint8_t> m_reply;          // option answers to send, gathered while decoding
  std::array<OptionState, 256> m_us{};   // what we do (WILL/WONT)
  std::array<OptionState, 256> m_him{};  // what the server does (DO/DONT)
  std::vector<Answer> m_answers;         // the server's com port answers, in order
};
