// The network serial devices against fake servers of the tests' own on the loopback interface.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <dirent.h>
#include <sys/resource.h>
#endif

#include "FakeNetServer.h"
#include "NetworkFailure.h"
#include "Rfc2217SerialDevice.h"
#include "SerialPort.h"
#include "TcpSerialDevice.h"
#include "TelnetCodec.h"

using namespace telnet;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint8_t kEcho = 1;
constexpr uint8_t kNotifyModemState = 107;

std::string Address(const char* scheme, uint16_t port) {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(port);
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double SecondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Processor time of the whole process, where the platform tells it; -1 elsewhere.
double CpuSeconds() {
#ifdef _WIN32
  return -1;
#else
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
#endif
}

// Open file descriptors of the process, where the platform tells it; -1 elsewhere.
int OpenDescriptors() {
#ifdef _WIN32
  return -1;
#else
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
#endif
}

// The server side of the Telnet stream: what the client sent, decoded.
struct TelnetPeer {
  FakeConnection& connection;
  TelnetDecoder decoder;
  Bytes data;
  std::vector<TelnetCommand> commands;

  // Takes what comes until `done` holds or `ms` pass without a byte.
  template <class Done>
  void ReceiveUntil(Done done, int ms = 1000) {
    while (!done()) {
      const Bytes bytes = connection.Receive(ms, 1);
      if (bytes.empty()) return;
      decoder.Feed(bytes.data(), bytes.size(), data, commands);
    }
  }
  size_t Count(uint8_t verb) const {
    size_t n = 0;
    for (const TelnetCommand& c : commands) n += c.verb == verb;
    return n;
  }
};

Bytes Sb(uint8_t command, Bytes value) {
  Bytes out = {kIac, kSb, kComPort, command};
  TelnetEscape(value.data(), value.size(), out);
  out.insert(out.end(), {kIac, kSe});
  return out;
}

// How a fake com port server answers one setting: the bytes to send (empty: silence).
using AnswerRule = std::function<Bytes(uint8_t command, const Bytes& value)>;

Bytes Confirm(uint8_t command, const Bytes& value) {
  // The closing query (baud rate 0) is answered with the rate in use.
  if (command == 1 && value == Bytes{0, 0, 0, 0}) return Sb(101, {0, 0, 0x4B, 0});
  return Sb(static_cast<uint8_t>(command + 100), value);
}

// A com port server: agrees to the client's options (and asks one of its own, which the client
// must refuse), answers eight settings by `rule`, then runs `monitor` on the data.
void ServeComPort(FakeConnection& connection, TelnetPeer& peer, const AnswerRule& rule) {
  peer.ReceiveUntil([&] { return peer.Count(kWill) + peer.Count(kDo) >= 5; });
  connection.Send({kIac, kDo, kBinary, kIac, kWill, kBinary, kIac, kDo, kSuppressGoAhead, kIac, kWill, kSuppressGoAhead,
                   kIac, kDo, kComPort, kIac, kWill, kEcho});
  connection.Send(Sb(kNotifyModemState, {0}));
  size_t answered = 0;
  while (answered < 8) {
    const size_t before = peer.commands.size();
    peer.ReceiveUntil([&] { return peer.Count(kSb) > answered; });
    if (peer.commands.size() == before) return;
    for (size_t i = before; i < peer.commands.size(); ++i) {
      const TelnetCommand& c = peer.commands[i];
      if (c.verb != kSb) continue;
      ++answered;
      connection.Send(rule(c.parameters[0], Bytes(c.parameters.begin() + 1, c.parameters.end())));
    }
  }
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

// Every split of a stream into two reads gives the same data and commands: doubled 0xFF, option
// commands, a subnegotiation with a doubled 0xFF inside, a NOP.
TEST(TelnetDecoderTest, CommandsAndDoubledIacSplitAnywhere) {
  const Bytes stream = {'a', kIac, kIac, 'b',                                           // data 0xFF
                        kIac, kWill, kEcho,                                             // option command
                        'c', kIac, kSb, kComPort, 101, 0, 0, kIac, kIac, 0, kIac, kSe,  // baud answer 65280
                        // A command inside a subnegotiation is a peer's error: neither a
                        // parameter nor a command.
                        kIac, kSb, kComPort, 101, kIac, kNop, 0, 0, 0x4B, 0, kIac, kSe, kIac, kNop, 'd', kIac, kIac};
  for (size_t split = 0; split <= stream.size(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    TelnetDecoder decoder;
    Bytes data;
    std::vector<TelnetCommand> commands;
    decoder.Feed(stream.data(), split, data, commands);
    decoder.Feed(stream.data() + split, stream.size() - split, data, commands);
    EXPECT_EQ(data, (Bytes{'a', 0xFF, 'b', 'c', 'd', 0xFF}));
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].verb, kWill);
    EXPECT_EQ(commands[0].option, kEcho);
    EXPECT_EQ(commands[1].verb, kSb);
    EXPECT_EQ(commands[1].option, kComPort);
    EXPECT_EQ(commands[1].parameters, (Bytes{101, 0, 0, 0xFF, 0}));
    EXPECT_EQ(commands[2].verb, kSb);
    EXPECT_EQ(commands[2].parameters, (Bytes{101, 0, 0, 0x4B, 0}));
    EXPECT_EQ(commands[3].verb, kNop);
  }
}

class NetworkDeviceTest : public ::testing::Test {
 protected:
  void TearDown() override { SetSerialDeviceFactory(nullptr); }

  // SerialPort opens `address`'s kind of device on the fake server's port.
  static void UseDevice(bool rfc2217, uint16_t port) {
    SetSerialDeviceFactory([rfc2217, port](const PortAddress&) -> std::unique_ptr<SerialDevice> {
      if (rfc2217) return std::make_unique<Rfc2217SerialDevice>("127.0.0.1", port, Address("rfc2217", port));
      return std::make_unique<TcpSerialDevice>("127.0.0.1", port, Address("tcp", port));
    });
  }
};

// The whole way through a com port server: options, the line set as a local port is (exact
// bytes), 0xFF doubled on the way out, and a reply cut into pieces inside Telnet commands and a
// doubled 0xFF, read as the monitor sent it and ended by its line feed.
TEST_F(NetworkDeviceTest, Rfc2217SetsTheLineAndCarriesDataThroughTelnet) {
  std::vector<TelnetCommand> seen;
  Bytes wire;
  {
    FakeNetServer server([&](FakeConnection& connection) {
      TelnetPeer peer{connection, {}, {}, {}};
      ServeComPort(connection, peer, Confirm);
      peer.ReceiveUntil([&] { return peer.data.size() >= 3; });
      for (const Bytes& piece : {Bytes{'a', kIac}, Bytes{kIac, 'b', kIac}, Bytes{kNop, 'c', kIac, kSb, kComPort},
                                 Bytes{kNotifyModemState, 0, kIac, kSe, '\n'}}) {
        connection.Send(piece);
        Pause(20);
      }
      connection.Receive(2000);  // until the client hangs up
      seen = peer.commands;
      wire = peer.data;
    });
    UseDevice(true, server.Port());
    SetFastMode(FastMode{true});
    {
      SerialPort port;
      port.Open("COM1");
      ASSERT_EQ(port.ErrorText(), "");
      unsigned char out[] = {'A', 0xFF, 'B'};
      ASSERT_TRUE(port.Write(out, sizeof out));
      unsigned char reply[16] = {};
      const auto t0 = std::chrono::steady_clock::now();
      ASSERT_TRUE(port.ReadReply(reply, sizeof reply, ReplyShape::TextLine));
      EXPECT_EQ(Bytes(reply, reply + port.LastReadCount()), (Bytes{'a', 0xFF, 'b', 'c', '\n'}));
      EXPECT_LT(SecondsSince(t0), 0.45) << "the reply's line feed ends a fast read, not the interval";
    }
    SetFastMode(FastMode{});
  }  // the server's session has ended

  EXPECT_EQ(wire, (Bytes{'A', 0xFF, 'B'}));
  Bytes settings;
  bool refusedEcho = false;
  for (const TelnetCommand& c : seen) {
    if (c.verb == kSb) {
      settings.insert(settings.end(), {0xAA, c.option});
      settings.insert(settings.end(), c.parameters.begin(), c.parameters.end());
    }
    refusedEcho |= c.verb == kDont && c.option == kEcho;
  }
  EXPECT_TRUE(refusedEcho) << "an option we did not ask for is refused";
  const Bytes expected = {0xAA, kComPort, 1, 0,  0, 0x4B, 0x00,  // baud rate 19200
                          0xAA, kComPort, 2, 8,                  // data size 8
                          0xAA, kComPort, 3, 1,                  // parity none
                          0xAA, kComPort, 4, 1,                  // one stop bit
                          0xAA, kComPort, 5, 1,                  // no flow control
                          0xAA, kComPort, 5, 8,                  // DTR on
                          0xAA, kComPort, 5, 11,                 // RTS on
                          0xAA, kComPort, 1, 0,  0, 0,    0};    // baud rate query
  EXPECT_EQ(settings, expected);
}

// A setting the server answers otherwise, or not at all: the port is not used, nothing reaches
// the monitor, and the cause names the setting.
TEST_F(NetworkDeviceTest, Rfc2217RefusesALineTheServerDidNotConfirm) {
  struct Row {
    const char* label;
    AnswerRule rule;
    std::string cause;  // after "rfc2217://127.0.0.1:PORT: "; empty: the port opens
  };
  const std::vector<Row> rows = {
      {"another baud rate",
       [](uint8_t c, const Bytes& v) {
         return c == 1 ? Sb(101, {0, 0, 0x25, 0x80}) : Confirm(c, v);
       },
       "the server did not confirm the baud rate 19200 (it answered 9600)"},
      {"even parity", [](uint8_t c, const Bytes& v) { return c == 3 ? Sb(103, {3}) : Confirm(c, v); },
       "the server did not confirm the parity none (it answered even)"},
      {"DTR left off", [](uint8_t c, const Bytes& v) { return c == 5 && v == Bytes{8} ? Sb(105, {9}) : Confirm(c, v); },
       "the server did not confirm DTR on (it answered off)"},
      {"the line's rate changed back",
       [](uint8_t c, const Bytes& v) {
         return v == Bytes{0, 0, 0, 0} ? Sb(101, {0, 0, 0x25, 0x80}) : Confirm(c, v);
       },
       "the server's line does not keep the baud rate 19200 (it reports 9600)"},
      // ser2net in front of a pseudo-terminal has no modem lines to switch and stays silent.
      {"DTR and RTS unanswered",
       [](uint8_t c, const Bytes& v) { return c == 5 && v != Bytes{1} ? Bytes{} : Confirm(c, v); }, ""},
      {"the data size passed over", [](uint8_t c, const Bytes& v) { return c == 2 ? Bytes{} : Confirm(c, v); },
       "the server did not answer the setting of the data size"},
      // Unlike DTR and RTS, flow control must be answered: a line left with a handshake on
      // would stop the monitor's replies.
      {"flow control passed over",
       [](uint8_t c, const Bytes& v) { return c == 5 && v == Bytes{1} ? Bytes{} : Confirm(c, v); },
       "the server did not answer the setting of flow control"},
      {"silent after the options", [](uint8_t, const Bytes&) { return Bytes{}; },
       "the server did not answer the setting of the baud rate within 2 s"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Bytes data;
    FakeNetServer server([&](FakeConnection& connection) {
      TelnetPeer peer{connection, {}, {}, {}};
      ServeComPort(connection, peer, row.rule);
      peer.ReceiveUntil([&] { return connection.Ended(); }, 3000);
      data = peer.data;
    });
    UseDevice(true, server.Port());
    {
      SerialPort port;
      port.Open("COM1");
      EXPECT_EQ(port.ErrorText(), row.cause.empty() ? "" : "Could not set state COM1");
      EXPECT_EQ(LastNetworkFailure(), row.cause.empty() ? "" : Address("rfc2217", server.Port()) + ": " + row.cause);
    }
    Pause(50);
    EXPECT_TRUE(data.empty());
  }
}

// Faults of the server or the network: each ends the opening or the read within its bound, with
// the link's text and a cause naming the address, leaving nothing open and the processor idle.
TEST_F(NetworkDeviceTest, FaultsEndBoundedWithTheirCause) {
  enum class Ends { Open, Settings, Read };
  struct Row {
    const char* label;
    bool rfc2217;
    std::function<void(FakeConnection&)> session;  // null: nothing listens on the port
    bool accept;
    Ends ends;
    std::vector<std::string> causes;  // any of these
    double maxSeconds;
  };
  auto busy = [](FakeConnection& c) {  // a server that serves one client, while another holds its line
    c.Receive(50);
    c.Send(Text("Port already in use\r\n"));
  };
  auto resetInParameters = [](FakeConnection& c) {
    TelnetPeer peer{c, {}, {}, {}};
    ServeComPort(c, peer, [&](uint8_t command, const Bytes& v) {
      if (command == 2) {
        c.Reset();
        throw 0;
      }
      return Confirm(command, v);
    });
  };
  // A server that answers the client's option requests with `answers`.
  auto answering = [](const Bytes& answers) {
    return [answers](FakeConnection& c) {
      TelnetPeer peer{c, {}, {}, {}};
      peer.ReceiveUntil([&] { return peer.Count(kWill) + peer.Count(kDo) >= 5; });
      c.Send(answers);
      c.Receive(1000);
    };
  };
  // ser2net's telnet(rfc2217) accepter: its option requests come as the connection opens.
  auto telnetGreeting = [](FakeConnection& c) {
    c.Send({kIac, kWill, kSuppressGoAhead, kIac, kWill, kBinary, kIac, kDo, kBinary, kIac, kDo, kComPort});
    c.Receive(2000);
  };
  const std::string closed = "the server closed the connection (another client may hold its line)";
  const std::string reset = "the server reset the connection (another client may hold its line)";
  const std::string optionsUnanswered = "the server did not answer the Telnet option requests within 2 s";
  // clang-format off
  const std::vector<Row> rows = {
      {"refused (rfc2217)", true, nullptr, true, Ends::Open, {"connection refused"}, 1},
      {"refused (tcp)", false, nullptr, true, Ends::Open, {"connection refused"}, 1},
      {"accepts, never answers", true, [](FakeConnection& c) { c.Receive(3000); }, true, Ends::Open,
       {optionsUnanswered}, 3},
      {"listens, never accepts", true, nullptr, false, Ends::Open, {optionsUnanswered}, 3},
      {"line held by another client (rfc2217)", true, busy, true, Ends::Open, {closed, reset}, 1},
      {"line held by another client (tcp)", false, busy, true, Ends::Read, {closed, reset}, 1},
      {"reset in the parameters", true, resetInParameters, true, Ends::Settings, {closed, reset}, 1},
      {"silent raw server", false, [](FakeConnection& c) { c.Receive(2000); }, true, Ends::Read,
       {"nothing came from the server's line (is the monitor connected and on?)"}, 1.5},
      {"com port option refused", true,
       answering({kIac, kDo, kBinary, kIac, kWill, kBinary, kIac, kDont, kComPort}), true, Ends::Open,
       {"the server does not offer serial port control (RFC 2217); tcp:// reaches a raw port"}, 0.5},
      {"binary refused", true, answering({kIac, kDont, kBinary, kIac, kWill, kBinary, kIac, kDo, kComPort}), true,
       Ends::Open, {"the server refused binary transmission"}, 0.5},
      // A Telnet port given as tcp://: its negotiation is no monitor's reply.
      {"Telnet server given as raw", false, telnetGreeting, true, Ends::Read,
       {"the server speaks Telnet, as an RFC 2217 port does: give the port as rfc2217://127.0.0.1:%PORT%"}, 0.5},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const int descriptors = OpenDescriptors();
    {
      auto session = row.session;
      FakeNetServer server(
          [session](FakeConnection& c) {
            try {
              session(c);
            } catch (int) {
            }
          },
          row.accept && session);
      uint16_t port = server.Port();
      if (!row.session && row.accept) {
        // A port where nothing listens: one the system just gave out, closed again.
        uint16_t free = 0;
        fake_net::CloseSocket(fake_net::Listen(free));
        port = free;
      }
      std::unique_ptr<TcpSerialDevice> device;
      const std::string address = Address(row.rfc2217 ? "rfc2217" : "tcp", port);
      if (row.rfc2217)
        device = std::make_unique<Rfc2217SerialDevice>("127.0.0.1", port, address);
      else
        device = std::make_unique<TcpSerialDevice>("127.0.0.1", port, address);

      const auto t0 = std::chrono::steady_clock::now();
      const double cpu0 = CpuSeconds();
      bool ok = device->Open();
      if (ok) {
        LineSettings line{19200, 8, 0, 0, 0};
        ok = device->SetLineSettings(line);
        EXPECT_EQ(ok, row.ends != Ends::Settings);
      } else {
        EXPECT_EQ(row.ends, Ends::Open);
      }
      if (ok) {
        device->SetTimeouts(Timeouts{200, 0, 1000, 0, 100});
        uint8_t command[] = {'?', '\n'};
        size_t written = 0;
        device->Write(command, sizeof command, written);
        uint8_t reply[64];
        size_t received = 0;
        const bool read = device->Read(reply, sizeof reply, received);
        EXPECT_EQ(read, received == 0 && row.label == std::string("silent raw server"));
        EXPECT_EQ(row.ends, Ends::Read);
      }
      const double seconds = SecondsSince(t0);
      EXPECT_LT(seconds, row.maxSeconds + 0.5);
      if (cpu0 >= 0) {
        EXPECT_LT(CpuSeconds() - cpu0, 0.2 + seconds / 4) << "no busy wait";
      }
      const std::string failure = LastNetworkFailure();
      bool known = false;
      const std::string prefix = address + ": ";
      for (std::string cause : row.causes) {
        const size_t at = cause.find("%PORT%");
        if (at != std::string::npos) cause.replace(at, 6, std::to_string(port));
        known |= failure == prefix + cause;
      }
      EXPECT_TRUE(known) << failure;
      device->Close();
    }
    if (descriptors >= 0) {
      EXPECT_EQ(OpenDescriptors(), descriptors) << "nothing left open";
    }
  }
}

// An address no host answers at: the connection gives up within its bound (a network without a
// route for it refuses at once).
TEST_F(NetworkDeviceTest, UnreachableHostEndsWithinTheConnectBound) {
  // TEST-NET-1: reserved for documentation, never routed.
  TcpSerialDevice device("192.0.2.1", 7000, "tcp://192.0.2.1:7000");
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(device.Open());
  EXPECT_LT(SecondsSince(t0), TcpSerialDevice::kConnectTimeoutMs / 1000.0 + 0.5);
  const std::string failure = LastNetworkFailure();
  EXPECT_TRUE(failure == "tcp://192.0.2.1:7000: no connection within 3 s" ||
              failure == "tcp://192.0.2.1:7000: network unreachable" ||
              failure == "tcp://192.0.2.1:7000: host unreachable" ||
              failure == "tcp://192.0.2.1:7000: connection refused")
      << failure;
}

// A raw port passes every byte as it is, and its reads end by the local port's rules, applied to
// bytes as they come from the socket: a gap shorter than the interval keeps the read going, a
// longer one ends it, and the rest waits for the next read.
TEST_F(NetworkDeviceTest, RawTcpPassesBytesAndKeepsTheReadRules) {
  Bytes wire;
  FakeNetServer server([&](FakeConnection& c) {
    wire = c.Receive(1000, 4);
    c.Send({'a', kIac, kIac});
    Pause(60);
    c.Send({kIac, kWill, 1});
    Pause(400);
    c.Send({'z'});
    c.Receive(2000);
  });
  TcpSerialDevice device("127.0.0.1", server.Port(), Address("tcp", server.Port()));
  ASSERT_TRUE(device.Open());
  ASSERT_TRUE(device.SetTimeouts(Timeouts{200, 0, 3000, 0, 100}));
  const uint8_t out[] = {kIac, kIac, 0x00, kIac};
  size_t written = 0;
  ASSERT_TRUE(device.Write(out, sizeof out, written));
  EXPECT_EQ(written, sizeof out);
  uint8_t reply[16];
  size_t received = 0;
  ReadEnd why{};
  ASSERT_TRUE(device.ReadReply(reply, sizeof reply, ReplyEnd(), received, why));
  EXPECT_EQ(Bytes(reply, reply + received), (Bytes{'a', kIac, kIac, kIac, kWill, 1}));
  EXPECT_EQ(why, ReadEnd::Gap);
  ASSERT_TRUE(device.Read(reply, sizeof reply, received));
  EXPECT_EQ(Bytes(reply, reply + received), Bytes{'z'});
  device.Close();
  Pause(50);
  EXPECT_EQ(wire, (Bytes{kIac, kIac, 0x00, kIac}));
}

// A server still freeing its line from our previous connection turns the next one away after
// the options (as ser2net does through a slow link): the device tries once more and gets the line,
// before anything reached the monitor. A refusal without our own close just before is not tried
// again.
TEST_F(NetworkDeviceTest, Rfc2217TriesOnceMoreWhenTurnedAwayRightAfterItsOwnClose) {
  // Agrees to the options, then says the line is taken (ser2net's words).
  const auto TurnAwayAfterTheOptions = [](FakeConnection& c, TelnetPeer& peer) {
    peer.ReceiveUntil([&] { return peer.Count(kWill) + peer.Count(kDo) >= 5; });
    c.Send({kIac, kDo, kBinary, kIac, kWill, kBinary, kIac, kDo, kComPort});
    c.Send(Text("Port's device already in use\r\n"));
  };
  int connection = 0;
  FakeNetServer server([&](FakeConnection& c) {
    TelnetPeer peer{c, {}, {}, {}};
    if (++connection == 2) {  // the one after the first group's close
      TurnAwayAfterTheOptions(c, peer);
      return;
    }
    ServeComPort(c, peer, Confirm);
    c.Receive(2000);
  });
  UseDevice(true, server.Port());
  for (int group = 0; group < 2; ++group) {
    SCOPED_TRACE("group " + std::to_string(group));
    SerialPort port;
    port.Open("COM1");
    EXPECT_EQ(port.ErrorText(), "");
  }
  EXPECT_EQ(server.Connections(), 3);

  // Another address, not closed by this process: a refusal ends the opening.
  FakeNetServer busy([](FakeConnection& c) {
    c.Receive(50);
    c.Send(Text("Port already in use\r\n"));
  });
  UseDevice(true, busy.Port());
  {
    SerialPort port;
    port.Open("COM1");
    EXPECT_EQ(port.ErrorText(), "COM1 did not exist");
    EXPECT_EQ(busy.Connections(), 1);
  }

  // Turned away on the one more attempt too: the opening ends there, while the server would
  // take the seventh connection. The refusal may come with the options (Open tries once more)
  // or at the line settings (which open once more, and that opening may try once more): at
  // most four connections for the second group.
  int stubbornConnection = 0;
  FakeNetServer stubborn([&](FakeConnection& c) {
    TelnetPeer peer{c, {}, {}, {}};
    ++stubbornConnection;
    if (stubbornConnection >= 2 && stubbornConnection <= 6) {
      TurnAwayAfterTheOptions(c, peer);
      return;
    }
    ServeComPort(c, peer, Confirm);
    c.Receive(2000);
  });
  UseDevice(true, stubborn.Port());
  for (const bool opens : {true, false}) {
    SerialPort port;
    port.Open("COM1");
    EXPECT_EQ(port.ErrorText().empty(), opens) << port.ErrorText();
  }
  EXPECT_LE(stubborn.Connections(), 5);
}

// Bytes that came before the server ended the connection are still taken by ReadWaiting; only
// then does it fail.
TEST_F(NetworkDeviceTest, ReadWaitingGivesTheBytesBeforeTheEnd) {
  FakeNetServer server([](FakeConnection& c) { c.Send(Text("late")); });
  TcpSerialDevice device("127.0.0.1", server.Port(), Address("tcp", server.Port()));
  ASSERT_TRUE(device.Open());
  Pause(200);  // the bytes and the end have both come
  uint8_t data[16];
  size_t received = 0;
  ASSERT_TRUE(device.ReadWaiting(data, sizeof data, received));
  EXPECT_EQ(Bytes(data, data + received), Text("late"));
  EXPECT_FALSE(device.ReadWaiting(data, sizeof data, received));
  EXPECT_EQ(received, 0u);
}

// A write waits for room as long as its time-outs allow: the constant plus the multiplier for
// each byte, as a local port's does. A server that takes nothing for a while does not cut a
// large write short when the multiplier gives it the time.
TEST_F(NetworkDeviceTest, WriteDeadlineCountsEveryByte) {
  const size_t length = size_t{16} * 1024 * 1024;  // more than the kernel's buffers hold
  size_t taken = 0;
  FakeNetServer server([&](FakeConnection& c) {
    Pause(300);
    while (!c.Ended()) taken += c.Receive(1000).size();
  });
  TcpSerialDevice device("127.0.0.1", server.Port(), Address("tcp", server.Port()));
  ASSERT_TRUE(device.Open());
  ASSERT_TRUE(device.SetTimeouts(Timeouts{0, 0, 0, 1, 0}));  // 1 ms a byte, no constant
  const Bytes data(length, 'x');
  size_t written = 0;
  ASSERT_TRUE(device.Write(data.data(), data.size(), written));
  EXPECT_EQ(written, length);
  device.Close();
}

// A server that floods its line is held back once the device's receive queue is full: the
// device holds no more than the queue, and TCP's flow control stops the server, however long
// the reader takes.
TEST_F(NetworkDeviceTest, FloodingServerIsHeldBackByTheQueue) {
  struct Device : TcpSerialDevice {
    using TcpSerialDevice::TcpSerialDevice;
    size_t Held() const { return m_data.Size(); }
  };
  constexpr size_t kFlood = size_t{64} * 1024 * 1024;
  std::atomic<size_t> sent{0};
  FakeNetServer server([&](FakeConnection& c) { c.Flood(kFlood, sent); });
  Device device("127.0.0.1", server.Port(), Address("tcp", server.Port()));
  ASSERT_TRUE(device.Open());
  size_t held = 0;
  for (int i = 0; i < 1500; ++i) {
    uint8_t byte = 0;
    size_t received = 0;
    ASSERT_TRUE(device.ReadWaiting(&byte, 1, received));
    held = std::max(held, device.Held());
    if (i % 100 == 0) Pause(10);
  }
  Pause(200);
  EXPECT_LE(held, TcpSerialDevice::kReceiveQueueBytes);
  EXPECT_LT(sent.load(), kFlood / 4) << "the server was not held back";
  device.Close();
}

// A group that ends with a write (a mode message) closes right after it. ser2net flushes its
// line when the connection ends and drops what it has just passed on; a busy server that reads
// the data together with the connection's end loses it. The device closes only once the server
// has answered a query sent after the data (RFC 2217), and not before the line could carry it.
TEST_F(NetworkDeviceTest, BytesWrittenLastReachTheLineBeforeTheClose) {
  const Bytes message = {0xF0, 0x7F, 0x64, 0x02, 0x6F, 0x0D, 0xF7};
  Bytes line;
  {
    FakeNetServer server([&](FakeConnection& c) {
      TelnetPeer peer{c, {}, {}, {}};
      ServeComPort(c, peer, Confirm);
      while (!c.Ended()) {
        Pause(100);  // busy: the stream is taken in batches
        const Bytes batch = c.Receive(0);
        const size_t before = peer.data.size();
        const size_t commands = peer.commands.size();
        peer.decoder.Feed(batch.data(), batch.size(), peer.data, peer.commands);
        // What came with the connection's end is flushed with the line.
        if (c.Ended()) break;
        line.insert(line.end(), peer.data.begin() + static_cast<std::ptrdiff_t>(before), peer.data.end());
        for (size_t i = commands; i < peer.commands.size(); ++i) {
          const TelnetCommand& q = peer.commands[i];
          if (q.verb == kSb) c.Send(Confirm(q.parameters[0], Bytes(q.parameters.begin() + 1, q.parameters.end())));
        }
      }
    });
    UseDevice(true, server.Port());
    SerialPort port;
    port.Open("COM1");
    ASSERT_EQ(port.ErrorText(), "");
    Bytes out = message;
    // SerialPort completes a SysEx message (checksum, end) in place, as the protocol sends it.
    ASSERT_TRUE(port.Write(out.data(), message.size() - 1));
  }  // the port closed, the server's session ended
  EXPECT_EQ(line, message);

  // A raw server gives no answer to wait for: the connection ends no sooner than the line has
  // had time to carry the bytes (7 bytes at 19200 baud: 3.6 ms).
  std::chrono::steady_clock::time_point ended;
  std::chrono::steady_clock::time_point t0;
  {
    FakeNetServer raw([&](FakeConnection& c) {
      while (!c.Ended()) c.Receive(2000);
      ended = std::chrono::steady_clock::now();
    });
    TcpSerialDevice device("127.0.0.1", raw.Port(), Address("tcp", raw.Port()));
    ASSERT_TRUE(device.Open());
    size_t written = 0;
    t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(device.Write(message.data(), message.size(), written));
    device.Close();
    Pause(300);
  }
  EXPECT_GE(std::chrono::duration<double>(ended - t0).count(), 0.0036);
}
