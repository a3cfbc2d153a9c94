#pragma once

#include <cstdint>
#include <string>

#include "PortKinds.h"

// The highest COM number the dialog lists and a read-out takes as its own port; a set reaches a
// port above it as COM1 on that port's device.
constexpr int kMaxComPort = 9;

// "COM3" for 3: the one rule for a port's COM name.
std::string ComPortName(int number);
// n for a name "COMn" (n a decimal number of 1 or more), otherwise 0.
int ComPortNumber(const std::string& name);

// Where a monitor's line ends, parsed once from what the user typed and printed once. A value:
// copy it, compare it, make its device (CreateSerialDevice); it opens nothing itself. What each
// kind means is its row in the table of kinds (PortKinds.h).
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
  // A network address of `kind`; `host` without brackets.
  static PortAddress OfHost(PortKind kind, const std::string& host, int port);
  // The port a name stands for by itself, as the dialog names its port in g_portName: "COMn" is
  // that COM name, any other name a device.
  static PortAddress OfName(const std::string& name);

  PortKind Kind() const { return m_kind; }
  bool IsNetwork() const { return !m_host.empty(); }
  // ComName: n of "COMn"; otherwise 0.
  int ComNumber() const { return m_kind == PortKind::ComName ? m_number : 0; }
  // Device: the path as given; ComName: "COMn"; network: empty.
  const std::string& Path() const { return m_text; }
  // Network: the host without brackets and the TCP port; otherwise empty and 0.
  const std::string& Host() const { return m_host; }
  uint16_t TcpPort() const { return IsNetwork() ? static_cast<uint16_t>(m_number) : 0; }

  // The address as the user would type it again: "COM3", "/dev/ttyUSB0", "tcp://[::1]:7000".
  std::string Text() const;
  // The device path it stands for, by its kind's rule: "/dev/ttyS2" for COM3 (on Windows
  // "COM3"), a device path as given; empty for a network address.
  std::string DevicePath() const;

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
