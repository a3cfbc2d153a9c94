// fuzz_rfc2217: the RFC 2217 device's negotiation, line settings and first read against a
// server whose every byte is the input (after its first, which cuts the stream into the pieces
// the socket gives, of 1 to 32 bytes). The server's stream is in memory: nothing waits. Checked:
// what the device sends is Telnet commands only (no data was written), it never agrees to an
// option it does not use, it answers no more than the server asked plus its own requests, its
// success follows from answers in the stream (the com port option and binary agreed; every
// setting confirmed with 19200 8N1), and what it reads is the stream's data, in order.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "NetSocket.h"
#include "Rfc2217SerialDevice.h"
#include "TelnetCodec.h"

using namespace telnet;

namespace {

// The server's side of one connection: its stream in pieces; once the stream is over, the
// connection ends.
class ScriptedSocket final : public NetSocket {
 public:
  ScriptedSocket(const uint8_t* data, size_t size, size_t piece, std::vector<uint8_t>& sent)
      : m_data(data), m_size(size), m_piece(piece), m_sent(sent) {}

  bool Send(const uint8_t* data, size_t length, uint64_t, size_t& sent) override {
    m_sent.insert(m_sent.end(), data, data + length);
    sent = length;
    return true;
  }
  Wait WaitReadable(uint64_t) override {
    m_pieceLeft = m_piece;  // the next piece has come, or the end
    return Wait::Readable;
  }
  long Receive(uint8_t* data, size_t length) override {
    if (m_at == m_size) {
      m_cause = "the server closed the connection";
      return -1;
    }
    size_t n = std::min(std::min(length, m_size - m_at), m_pieceLeft);
    if (n == 0) return 0;
    std::copy(m_data + m_at, m_data + m_at + n, data);
    m_at += n;
    m_pieceLeft -= n;
    return static_cast<long>(n);
  }
  const std::string& Cause() const override { return m_cause; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_piece;
  size_t m_pieceLeft = 0;
  size_t m_at = 0;
  std::vector<uint8_t>& m_sent;
  std::string m_cause;
};

bool Has(const std::vector<TelnetCommand>& commands, uint8_t verb, uint8_t option) {
  for (const TelnetCommand& c : commands)
    if (c.verb == verb && c.option == option) return true;
  return false;
}

size_t CountAnswers(const std::vector<TelnetCommand>& commands, const std::vector<uint8_t>& parameters) {
  size_t n = 0;
  for (const TelnetCommand& c : commands) n += c.verb == kSb && c.option == kComPort && c.parameters == parameters;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] % 32 + 1;
  const uint8_t* stream = data + 1;
  const size_t length = size - 1;

  std::vector<uint8_t> sent;
  int connections = 0;
  SetNetConnector([&](const std::string&, uint16_t, uint32_t, std::string& cause) -> std::unique_ptr<NetSocket> {
    // One connection serves the stream; a second (one more attempt) finds the server gone.
    if (connections++ > 0) {
      cause = "connection refused";
      return nullptr;
    }
    return std::make_unique<ScriptedSocket>(stream, length, piece, sent);
  });
  // A port of its own for every input: a connection this process closed lately to the same
  // address would be tried once more after a pause.
  static unsigned run = 0;
  const uint16_t port = static_cast<uint16_t>(run++ % 65535 + 1);
  bool opened = false;
  bool set = false;
  std::vector<uint8_t> read;
  {
    Rfc2217SerialDevice device("fuzz.invalid", port, "rfc2217://fuzz.invalid:" + std::to_string(port));
    opened = device.Open();
    set = opened && device.SetLineSettings(LineSettings{19200, 8, 0, 0, 0});
    if (set && device.SetTimeouts(Timeouts{200, 0, 1000, 0, 100})) {
      uint8_t buffer[600];
      size_t received = 0;
      ReadEnd why{};
      // A read that the connection's end cuts short fails, with what came before the end.
      device.ReadReply(buffer, sizeof buffer, ReplyEnd(), received, why);
      read.assign(buffer, buffer + received);
    }
    device.Close();
  }
  SetNetConnector(nullptr);

  TelnetDecoder serverDecoder;
  std::vector<uint8_t> serverData;
  std::vector<TelnetCommand> server;
  serverDecoder.Feed(stream, length, serverData, server);
  TelnetDecoder clientDecoder;
  std::vector<uint8_t> clientData;
  std::vector<TelnetCommand> client;
  clientDecoder.Feed(sent.data(), sent.size(), clientData, client);

  FUZZ_CHECK(clientData.empty(), "%zu data bytes sent, none written", clientData.size());
  size_t asked = 0;
  for (const TelnetCommand& c : server) asked += c.verb == kWill || c.verb == kWont || c.verb == kDo || c.verb == kDont;
  size_t answers = 0;
  for (const TelnetCommand& c : client) {
    FUZZ_CHECK(c.verb == kWill || c.verb == kWont || c.verb == kDo || c.verb == kDont || c.verb == kSb,
               "sent command %d", c.verb);
    if (c.verb == kWill)
      FUZZ_CHECK(c.option == kBinary || c.option == kSuppressGoAhead || c.option == kComPort, "WILL %d", c.option);
    if (c.verb == kDo) FUZZ_CHECK(c.option == kBinary || c.option == kSuppressGoAhead, "DO %d", c.option);
    if (c.verb == kSb) FUZZ_CHECK(c.option == kComPort, "subnegotiation of option %d", c.option);
    answers += c.verb != kSb;
  }
  // Five requests of its own, and at most one answer to each of the server's.
  FUZZ_CHECK(answers <= 5 + asked, "%zu option commands sent for %zu of the server's", answers, asked);

  if (opened) {
    FUZZ_CHECK(Has(server, kDo, kComPort), "opened without the server's DO COM-PORT-OPTION");
    FUZZ_CHECK(Has(server, kDo, kBinary) && Has(server, kWill, kBinary), "opened without binary both ways");
  }
  if (set) {
    FUZZ_CHECK(CountAnswers(server, {101, 0, 0, 0x4B, 0}) >= 2, "19200 baud and its query not both confirmed");
    FUZZ_CHECK(CountAnswers(server, {102, 8}) >= 1 && CountAnswers(server, {103, 1}) >= 1 &&
                   CountAnswers(server, {104, 1}) >= 1 && CountAnswers(server, {105, 1}) >= 1,
               "8N1 without flow control not confirmed");
  }
  FUZZ_CHECK(read.size() <= serverData.size() && std::equal(read.begin(), read.end(), serverData.begin()),
             "read %zu bytes that are not the stream's data", read.size());
  return 0;
}
