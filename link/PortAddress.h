#pragma once

#include <cstdint>
#include <string>

// The highest COM number the dialog lists and a read-out takes as its own port; a set reaches a
// port above it as COM1 on that port's device.
constexpr int kMaxComPort = 9;

// "COM3" for 3: the one rule for a port's COM name.
std::string ComPortName(int number);
// n for a name "COMn" (n a decimal number of 1 or more), otherwise 0.
int ComPortNumber(const std::string& name);

// What a port address reaches.
enum class PortKind : uint8_t {
  ComName,  // "COM3": the device the platform's naming rule gives that name
  Device,   // a device path or name as the system takes it: /dev/ttyUSB0, a by-id name, \\.\COM12
  RawTcp,   // tcp://HOST:PORT: the line's bytes as they are, over TCP
  Rfc2217,  // rfc2217://HOST:PORT: Telnet with the com port option, which sets the line too
};

// Where a monitor's line ends, parsed once from what the user typed and printed once. A value:
// copy it, compare it; it opens nothing.
class PortAddress {
 public:
  PortAddress() = default;  // COM1

  // Parses `text`: a COM number ("3") or name ("COM3"), a URL "tcp://HOST:PORT" or
  // "rfc2217://HOST:PORT" (an IPv6 host in brackets: "tcp://[::1]:7000"), otherwise a device path
  // taken as it is. False with `error` set ("tcp://host: no port after the host") when the text
  // cannot be an address; `address` is then unchanged.
  static bool Parse(const std::string& text, PortAddress& address, std::string& error);

  static PortAddress OfComNumber(int number);
  static PortAddress OfDevice(const std::string& path);

  PortKind Kind() const { return m_kind; }
  bool IsNetwork() const { return m_kind == PortKind::RawTcp || m_kind == PortKind::Rfc2217; }
  // ComName: n of "COMn"; otherwise 0.
  int ComNumber() const { return m_kind == PortKind::ComName ? m_number : 0; }
  // Device: the path as given; ComName: "COMn"; network: empty.
  const std::string& Path() const { return m_text; }
  // Network: the host without brackets and the TCP port; otherwise empty and 0.
  const std::string& Host() const { return m_host; }
  uint16_t TcpPort() const { return IsNetwork() ? static_cast<uint16_t>(m_number) : 0; }

  // The address as the user would type it again: "COM3", "/dev/ttyUSB0", "tcp://[::1]:7000".
  std::string Text() const;

  bool operator==(const PortAddress& other) const {
    return m_kind == other.m_kind && m_text == other.m_text && m_host == other.m_host && m_number == other.m_number;
  }
  bool operator!=(const PortAddress& other) const { return !(*this == other); }

 private:
  PortKind m_kind = PortKind::ComName;
  std::string m_text = "COM1";  // ComName and Device
  std::string m_host;           // network
  int m_number = 1;             // ComName: the COM number; network: the TCP port
};
