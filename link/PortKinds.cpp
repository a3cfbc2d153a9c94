// The table of port kinds: each kind's scheme, parser, device path and device class.
#include "PortKinds.h"

#include <cctype>

#include "PortAddress.h"
#include "PortNames.h"
#include "Rfc2217SerialDevice.h"
#include "SerialDevice.h"
#include "TcpSerialDevice.h"

namespace {

// The value of a text of decimal digits, or -1 when it is empty, holds anything else or is far
// beyond any port number.
long DecimalNumber(const std::string& digits) {
  if (digits.empty()) return -1;
  long n = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c)) || n > 100000) return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

bool AllOf(const std::string& text, const char* extra) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && std::string(extra).find(c) == std::string::npos) return false;
  }
  return true;
}

// "3" and "COM3": a COM number.
PortParse ParseComName(const std::string& text, PortAddress& address, std::string& why) {
  const std::string digits = text.compare(0, 3, "COM") == 0 ? text.substr(3) : text;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return PortParse::NotMine;
  const long n = DecimalNumber(digits);
  if (n == 0) {
    why = "COM numbers start at 1";
    return PortParse::Refused;
  }
  if (n < 0) {
    why = "no such COM number";
    return PortParse::Refused;
  }
  address = PortAddress::OfComNumber(static_cast<int>(n));
  return PortParse::Taken;
}

// Any other text without a scheme is a device path, taken as it is: whether it opens is the
// device's affair.
PortParse ParseDevicePath(const std::string& text, PortAddress& address, std::string& /*why*/) {
  address = PortAddress::OfDevice(text);
  return PortParse::Taken;
}

// HOST:PORT of a network address, or the reason it is none.
std::string ParseHostPort(const std::string& rest, std::string& host, int& port) {
  size_t afterHost = 0;
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos) return "no ] after the IPv6 host";
    host = rest.substr(1, close - 1);
    if (host.empty()) return "no host";
    // Brackets hold an IPv6 address only, which has a colon; letters and digits for a zone
    // ("fe80::1%eth0").
    if (!AllOf(host, ":.%_-") || host.find(':') == std::string::npos) return "\"" + host + "\" is not an IPv6 address";
    afterHost = close + 1;
  } else {
    afterHost = rest.find_first_of(":/");
    host = rest.substr(0, afterHost);
    if (afterHost != std::string::npos && rest[afterHost] == ':' && rest.find(':', afterHost + 1) != std::string::npos)
      return "an IPv6 host goes in brackets, as in tcp://[::1]:7000";
    if (host.empty()) return "no host";
    if (!AllOf(host, "._-")) return "\"" + host + "\" is not a host name";
  }
  if (afterHost >= rest.size() || rest[afterHost] != ':') {
    if (afterHost < rest.size() && rest[afterHost] != '/')
      return "junk after the host: \"" + rest.substr(afterHost) + "\"";
    return "no port after the host";
  }
  const std::string tail = rest.substr(afterHost + 1);
  const size_t digitsEnd = tail.find_first_not_of("0123456789");
  const std::string digits = tail.substr(0, digitsEnd);
  if (digits.empty()) return "no port after the host";
  if (digitsEnd != std::string::npos) return "junk after the port: \"" + tail.substr(digitsEnd) + "\"";
  const long n = DecimalNumber(digits);
  if (n < 1 || n > 65535) return "the port must be 1 to 65535, not " + digits;
  port = static_cast<int>(n);
  return std::string();
}

template <PortKind kind>
PortParse ParseHost(const std::string& text, PortAddress& address, std::string& why) {
  std::string host;
  int port = 0;
  why = ParseHostPort(text, host, port);
  if (!why.empty()) return PortParse::Refused;
  address = PortAddress::OfHost(kind, host, port);
  return PortParse::Taken;
}

std::string ComNamePath(const PortAddress& address) { return ComPortPath(address.ComNumber()); }
std::string DevicePathAsGiven(const PortAddress& address) { return address.Path(); }
std::string NoPath(const PortAddress& /*address*/) { return std::string(); }

// A local port opens by what the system calls its device; a COM name above COM9 opens on
// Windows only by its device name, so the name goes as that.
std::unique_ptr<SerialDevice> ComNameDevice(const PortAddress& address) {
  return LocalSerialDevice(ComDevicePath(address.ComNumber()));
}
std::unique_ptr<SerialDevice> DeviceAtPath(const PortAddress& address) { return LocalSerialDevice(address.Path()); }
std::unique_ptr<SerialDevice> RawTcpDevice(const PortAddress& address) {
  return std::make_unique<TcpSerialDevice>(address.Host(), address.TcpPort(), address.Text());
}
std::unique_ptr<SerialDevice> Rfc2217Device(const PortAddress& address) {
  return std::make_unique<Rfc2217SerialDevice>(address.Host(), address.TcpPort(), address.Text());
}

// A text without a scheme is offered to the rows without one in this order: a COM name before
// a device path, which takes any text.
constexpr PortKindRow kPortKinds[] = {
    {PortKind::ComName, "", ParseComName, ComNamePath, ComNameDevice},
    {PortKind::Device, "", ParseDevicePath, DevicePathAsGiven, DeviceAtPath},
    {PortKind::RawTcp, "tcp", ParseHost<PortKind::RawTcp>, NoPath, RawTcpDevice},
    {PortKind::Rfc2217, "rfc2217", ParseHost<PortKind::Rfc2217>, NoPath, Rfc2217Device},
};

}  // namespace

std::string ComPortName(int number) { return "COM" + std::to_string(number); }

int ComPortNumber(const std::string& name) {
  if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return 0;
  const long n = DecimalNumber(name.substr(3));
  return n > 0 ? static_cast<int>(n) : 0;
}

const PortKindRow* PortKindRows(size_t& count) {
  count = sizeof kPortKinds / sizeof kPortKinds[0];
  return kPortKinds;
}

const PortKindRow& RowOfKind(PortKind kind) {
  for (const PortKindRow& row : kPortKinds)
    if (row.kind == kind) return row;
  return kPortKinds[0];  // not reached: every kind has its row (PortKindTest)
}
