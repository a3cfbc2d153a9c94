/*
 * Checks how typed text becomes a port address and how that address leads to a device. Two tables
 * drive PortAddress::Parse, one with text it must accept and one with text it must refuse along
 * with the exact message. Accepted addresses are printed and parsed a second time, so parser and
 * printer have to agree. Later tests walk the table of kinds and open ports through an installed
 * device factory, which is shared state that must be cleared again after the test.
 */
#include "PortAddress.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SerialDevice.h"
#include "SerialPort.h"
#include "VirtualLine.h"

namespace {

TEST(PortAddressTest, ParsesWhatTheUserTyped) {
  struct Case {
    const char* label;
    const char* typed;
    PortKind kind;
    const char* text;  // Text(): what the user would type again
    const char* pathOrHost;
    // 0 for a device path, even when digits end it: "\\.\COM12" counts as a path, so no COM number
    // is taken from it.
    int number;  // ComNumber() or TcpPort()
  };
  const Case cases[] = {
      {"a COM name", "COM3", PortKind::ComName, "COM3", "COM3", 3},
      {"a bare COM number is that COM name", "12", PortKind::ComName, "COM12", "COM12", 12},
      {"a device path as it is", "/dev/ttyUSB0", PortKind::Device, "/dev/ttyUSB0", "/dev/ttyUSB0", 0},
      {"a stable name", "/dev/serial/by-id/usb-FTDI_X-if00-port0", PortKind::Device,
       "/dev/serial/by-id/usb-FTDI_X-if00-port0", "/dev/serial/by-id/usb-FTDI_X-if00-port0", 0},
      {"the Windows device form of a high port", "\\\\.\\COM12", PortKind::Device, "\\\\.\\COM12", "\\\\.\\COM12", 0},
      // "com3" is not the COM name; on Windows it opens the same port as a device name.
      {"a lower-case name is a device name", "com3", PortKind::Device, "com3", "com3", 0},
      {"raw TCP", "tcp://rack-4.studio:7101", PortKind::RawTcp, "tcp://rack-4.studio:7101", "rack-4.studio", 7101},
      {"RFC 2217", "rfc2217://10.0.0.7:2217", PortKind::Rfc2217, "rfc2217://10.0.0.7:2217", "10.0.0.7", 2217},
      {"an IPv6 host keeps its brackets in the text only", "tcp://[::1]:7000", PortKind::RawTcp, "tcp://[::1]:7000",
       "::1", 7000},
      {"the scheme in capitals", "RFC2217://host:1", PortKind::Rfc2217, "rfc2217://host:1", "host", 1},
      {"the highest TCP port", "tcp://host:65535", PortKind::RawTcp, "tcp://host:65535", "host", 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PortAddress address;
    std::string error;
    // ASSERT ends the whole test here, because the checks below would otherwise read an address
    // that was not filled in.
    ASSERT_TRUE(PortAddress::Parse(c.typed, address, error)) << error;
    EXPECT_EQ(address.Kind(), c.kind);
    EXPECT_EQ(address.Text(), c.text);
    EXPECT_EQ(address.IsNetwork() ? address.Host() : address.Path(), c.pathOrHost);
    EXPECT_EQ(address.IsNetwork() ? address.TcpPort() : address.ComNumber(), c.number);
    // Printed once, parsed back to the same value.
    PortAddress again;
    ASSERT_TRUE(PortAddress::Parse(address.Text(), again, error)) << error;
    EXPECT_EQ(again, address);
  }
}

TEST(PortAddressTest, RefusesWhatCannotBeAnAddress) {
  struct Case {
    const char* label;
    const char* typed;
    // Compared in full, so a change of wording must be made here too. Apart from the one for empty
    // input, the messages start with the text as typed.
    const char* error;
  };
  // 65536 is the first port refused, next to the accepted 65535. 4294967297 is 2^32 + 1: cut to 32
  // bits it would be the valid port 1, so the range check has to see the full number.
  const Case cases[] = {
      {"nothing", "", "an empty port address"},
      {"COM0 is no port", "COM0", "COM0: COM numbers start at 1"},
      {"a number beyond any port", "99999999999", "99999999999: no such COM number"},
      {"unknown scheme", "telnet://host:23", "telnet://host:23: unknown scheme \"telnet\" (tcp:// or rfc2217://)"},
      {"no host", "tcp://:7000", "tcp://:7000: no host"},
      {"empty brackets", "tcp://[]:7000", "tcp://[]:7000: no host"},
      {"no port", "tcp://host", "tcp://host: no port after the host"},
      {"a colon without a port", "rfc2217://host:", "rfc2217://host:: no port after the host"},
      {"port zero", "tcp://host:0", "tcp://host:0: the port must be 1 to 65535, not 0"},
      {"port too large", "tcp://host:65536", "tcp://host:65536: the port must be 1 to 65535, not 65536"},
      {"a port far too large does not wrap", "tcp://host:4294967297",
       "tcp://host:4294967297: the port must be 1 to 65535, not 4294967297"},
      {"junk after the port", "tcp://host:7000x", "tcp://host:7000x: junk after the port: \"x\""},
      {"a path after the port", "tcp://host:7000/dev", "tcp://host:7000/dev: junk after the port: \"/dev\""},
      {"IPv6 without brackets", "tcp://::1:7000",
       "tcp://::1:7000: an IPv6 host goes in brackets, as in tcp://[::1]:7000"},
      {"an unclosed bracket", "tcp://[::1:7000", "tcp://[::1:7000: no ] after the IPv6 host"},
      {"a port glued to the bracket", "tcp://[::1]7000", "tcp://[::1]7000: junk after the host: \"7000\""},
      {"brackets hold an IPv6 address only", "tcp://[rack-4]:7000",
       "tcp://[rack-4]:7000: \"rack-4\" is not an IPv6 address"},
      {"a host name with a space", "tcp://a b:7000", "tcp://a b:7000: \"a b\" is not a host name"},
      {"user and password are not taken", "tcp://me@host:7000", "tcp://me@host:7000: \"me@host\" is not a host name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Starts from a real address rather than a default one, so that a parser that clears or half
    // fills its output before failing is noticed.
    PortAddress address = PortAddress::OfDevice("/dev/ttyUSB9");
    std::string error;
    EXPECT_FALSE(PortAddress::Parse(c.typed, address, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(address, PortAddress::OfDevice("/dev/ttyUSB9")) << "a refused text leaves the address as it was";
  }
}

// One row per kind: each kind finds its own row, a scheme names one kind, and the row says what
// the address stands for.
TEST(PortAddressTest, EachKindIsOneRowOfTheTable) {
  size_t count = 0;
  const PortKindRow* rows = PortKindRows(count);
  std::vector<std::string> schemes;
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(static_cast<int>(rows[i].kind));
    // Compares the addresses of the rows, not their contents: the lookup must return a reference
    // into the table itself. If two rows had the same kind, the lookup could return only one of
    // them and the other would fail here.
    EXPECT_EQ(&RowOfKind(rows[i].kind), &rows[i]) << "a kind has one row";
    if (*rows[i].scheme != '\0') schemes.emplace_back(rows[i].scheme);
  }
  // The order is the table's order. A new scheme must be added here, and one listed twice would
  // show up as an extra entry.
  EXPECT_EQ(schemes, (std::vector<std::string>{"tcp", "rfc2217"}));

  struct Case {
    const char* typed;
    const char* devicePath;
  };
  // Off Windows the serial devices count from 0, so COM3 becomes /dev/ttyS2. A network address has
  // no device path and gives an empty string.
  const Case cases[] = {
#ifdef _WIN32
      {"COM3", "COM3"},
      {"\\\\.\\COM12", "\\\\.\\COM12"},
#else
      {"COM3", "/dev/ttyS2"},
      {"/dev/serial/by-id/usb-FTDI_X-if00-port0", "/dev/serial/by-id/usb-FTDI_X-if00-port0"},
#endif
      {"tcp://host:7000", ""},
      {"rfc2217://[::1]:2217", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    PortAddress address;
    std::string error;
    ASSERT_TRUE(PortAddress::Parse(c.typed, address, error)) << error;
    EXPECT_EQ(address.DevicePath(), c.devicePath);
    EXPECT_NE(DeviceOfKind(address), nullptr) << "every kind makes its device, unopened";
  }
}

TEST(PortAddressTest, ComPortName) {
  EXPECT_EQ(ComPortName(1), "COM1");
  // The limit is 9, yet the next line expects a name for 12: kMaxComPort does not cap what
  // ComPortName formats.
  EXPECT_EQ(ComPortName(kMaxComPort), "COM9");
  EXPECT_EQ(ComPortName(12), "COM12");
}

// The device a read-out opens is made for the address it was given.
class DeviceFactoryTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves the test early. The installed lambda refers to locals of the
  // test body, which are gone by now, so it must not stay installed for a later Open.
  void TearDown() override { SetSerialDeviceFactory(nullptr); }
};

TEST_F(DeviceFactoryTest, InstalledFactoryGetsTheAddressOfThePort) {
  std::vector<std::string> asked;
  VirtualClock clock;
  VirtualLine line(clock, nullptr);
  // Notes the address, then hands it on to the virtual line's factory, so Open gets a device
  // without any hardware.
  SetSerialDeviceFactory([&](const PortAddress& address) {
    asked.push_back(address.Text());
    return line.Factory()(address);
  });
  PortAddress network;
  std::string error;
  ASSERT_TRUE(PortAddress::Parse("rfc2217://[fe80::1%eth0]:2217", network, error)) << error;
  const PortAddress addresses[] = {PortAddress::OfName("COM1"), network, PortAddress::OfDevice("/dev/ttyUSB0")};
  for (const PortAddress& address : addresses) {
    SerialPort port;
    port.Open(address, "COM1");
  }
  // One entry per Open, in order: the factory is asked exactly once each time, and the IPv6 zone
  // "%eth0" arrives intact.
  EXPECT_EQ(asked, (std::vector<std::string>{"COM1", "rfc2217://[fe80::1%eth0]:2217", "/dev/ttyUSB0"}));
}

}  // namespace
