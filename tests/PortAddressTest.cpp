#include "PortAddress.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PortNames.h"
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
    const char* error;
  };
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
      {"a host name with a space", "tcp://a b:7000", "tcp://a b:7000: \"a b\" is not a host name"},
      {"user and password are not taken", "tcp://me@host:7000", "tcp://me@host:7000: \"me@host\" is not a host name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PortAddress address = PortAddress::OfDevice("/dev/ttyUSB9");
    std::string error;
    EXPECT_FALSE(PortAddress::Parse(c.typed, address, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(address, PortAddress::OfDevice("/dev/ttyUSB9")) << "a refused text leaves the address as it was";
  }
}

TEST(PortAddressTest, ComPortName) {
  EXPECT_EQ(ComPortName(1), "COM1");
  EXPECT_EQ(ComPortName(kMaxComPort), "COM9");
  EXPECT_EQ(ComPortName(12), "COM12");
}

// The device a read-out opens follows the address its port name stands for.
class DeviceFactoryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetSerialDeviceFactory(nullptr);
    ClearPortPaths();
  }
};

TEST_F(DeviceFactoryTest, InstalledFactoryGetsTheAddressOfThePortName) {
  std::vector<std::string> asked;
  VirtualClock clock;
  VirtualLine line(clock, nullptr);
  SetSerialDeviceFactory([&](const PortAddress& address) {
    asked.push_back(address.Text());
    return line.Factory()(address);
  });
  PortAddress network;
  std::string error;
  ASSERT_TRUE(PortAddress::Parse("rfc2217://[fe80::1%eth0]:2217", network, error)) << error;
  SetPortAddress("COM2", network);
  SetPortPath("COM3", "/dev/ttyUSB0");
  for (const char* name : {"COM1", "COM2", "COM3"}) {
    SerialPort port;
    port.Open(name);
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"COM1", "rfc2217://[fe80::1%eth0]:2217", "/dev/ttyUSB0"}));
}

}  // namespace
