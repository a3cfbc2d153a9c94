/*
 * Turns typed text into a PortAddress and back, leaving what each kind means to the table of port
 * kinds. Parse splits off the scheme and offers the rest to the matching rows in table order until
 * one takes or refuses it; Text and DevicePath find the row again by the address's kind.
 */
#include "PortAddress.h"

#include <cctype>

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

PortAddress PortAddress::OfHost(PortKind kind, const std::string& host, int port) {
  PortAddress a;
  a.m_kind = kind;
  a.m_text.clear();
  a.m_host = host;
  a.m_number = port;
  return a;
}

PortAddress PortAddress::OfName(const std::string& name) {
  const int n = ComPortNumber(name);
  return n > 0 ? OfComNumber(n) : OfDevice(name);
}

bool PortAddress::Parse(const std::string& text, PortAddress& address, std::string& error) {
  auto fail = [&](const std::string& why) {
    error = text.empty() ? why : text + ": " + why;
    return false;
  };
  if (text.empty()) return fail("an empty port address");

  size_t count = 0;
  const PortKindRow* rows = PortKindRows(count);
  const size_t schemeEnd = text.find("://");
  std::string scheme;
  if (schemeEnd != std::string::npos) {
    scheme = text.substr(0, schemeEnd);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::string schemes;  // for the error text: "tcp:// or rfc2217://"
  for (size_t i = 0; i < count; ++i) {
    const PortKindRow& row = rows[i];
    if (*row.scheme != '\0') schemes += (schemes.empty() ? "" : " or ") + std::string(row.scheme) + "://";
    // Both must have a scheme or both lack one: "://x" has an empty scheme, equal to the COM name
    // row's, yet must not reach that row.
    if ((schemeEnd != std::string::npos) != (*row.scheme != '\0') || scheme != row.scheme) continue;
    PortAddress parsed;
    std::string why;
    switch (row.parse(schemeEnd == std::string::npos ? text : text.substr(schemeEnd + 3), parsed, why)) {
      case PortParse::Taken:
        // The result is copied out only here, so a refused text leaves the caller's address as it
        // was.
        address = parsed;
        return true;
      case PortParse::Refused:
        return fail(why);
      case PortParse::NotMine:
        break;
    }
  }
  // Only a text with a scheme gets here, as the device path row takes any text without one.
  return fail("unknown scheme \"" + scheme + "\" (" + schemes + ")");
}

std::string PortAddress::Text() const {
  const std::string scheme = RowOfKind(m_kind).scheme;
  if (scheme.empty()) return m_text;
  if (!IsNetwork()) return scheme + "://" + m_text;
  // A colon marks an IPv6 host; its brackets go back on so that the port's colon stays distinct.
  const bool v6 = m_host.find(':') != std::string::npos;
  return scheme + "://" + (v6 ? "[" + m_host + "]" : m_host) + ":" + std::to_string(m_number);
}

std::string PortAddress::DevicePath() const { return RowOfKind(m_kind).path(*this); }
