#include "PortAddress.h"

#include <cctype>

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

struct Scheme {
  const char* prefix;
  PortKind kind;
};
constexpr Scheme kSchemes[] = {
    {"tcp", PortKind::RawTcp},
    {"rfc2217", PortKind::Rfc2217},
};

const char* SchemeOf(PortKind kind) {
  for (const Scheme& s : kSchemes)
    if (s.kind == kind) return s.prefix;
  return "";
}

// HOST:PORT of a network address, or the reason it is none.
std::string ParseHostPort(const std::string& rest, std::string& host, int& port) {
  size_t afterHost = 0;
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos) return "no ] after the IPv6 host";
    host = rest.substr(1, close - 1);
    if (host.empty()) return "no host";
    // Letters and digits for a zone ("fe80::1%eth0").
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

}  // namespace

std::string ComPortName(int number) { return "COM" + std::to_string(number); }

int ComPortNumber(const std::string& name) {
  if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return 0;
  const long n = DecimalNumber(name.substr(3));
  return n > 0 ? static_cast<int>(n) : 0;
}

PortAddress PortAddress::OfComNumber(int number) {
  PortAddress a;
  a.m_kind = PortKind::ComName;
  a.m_text = ComPortName(number);
  a.m_number = number;
  return a;
}

PortAddress PortAddress::OfDevice(const std::string& path) {
  PortAddress a;
  a.m_kind = PortKind::Device;
  a.m_text = path;
  a.m_number = 0;
  return a;
}

bool PortAddress::Parse(const std::string& text, PortAddress& address, std::string& error) {
  auto fail = [&](const std::string& why) {
    error = text.empty() ? why : text + ": " + why;
    return false;
  };
  if (text.empty()) return fail("an empty port address");

  const size_t schemeEnd = text.find("://");
  if (schemeEnd != std::string::npos) {
    std::string scheme = text.substr(0, schemeEnd);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Scheme& s : kSchemes) {
      if (scheme != s.prefix) continue;
      PortAddress a;
      const std::string why = ParseHostPort(text.substr(schemeEnd + 3), a.m_host, a.m_number);
      if (!why.empty()) return fail(why);
      a.m_kind = s.kind;
      a.m_text.clear();
      address = a;
      return true;
    }
    return fail("unknown scheme \"" + scheme + "\" (tcp:// or rfc2217://)");
  }

  // "3" and "COM3": a COM number. A device path is taken as it is; whether it opens is the
  // device's affair.
  const std::string digits = text.compare(0, 3, "COM") == 0 ? text.substr(3) : text;
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) {
    const long n = DecimalNumber(digits);
    if (n == 0) return fail("COM numbers start at 1");
    if (n < 0) return fail("no such COM number");
    address = OfComNumber(static_cast<int>(n));
    return true;
  }
  address = OfDevice(text);
  return true;
}

std::string PortAddress::Text() const {
  if (!IsNetwork()) return m_text;
  const bool v6 = m_host.find(':') != std::string::npos;
  return std::string(SchemeOf(m_kind)) + "://" + (v6 ? "[" + m_host + "]" : m_host) + ":" + std::to_string(m_number);
}
