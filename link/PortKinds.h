#pragma once

#include <cstdint>
#include <memory>
#include <string>

class PortAddress;
class SerialDevice;

// What a port address reaches.
enum class PortKind : uint8_t {
  ComName,  // "COM3": the device the platform's naming rule gives that name
  Device,   // a device path or name as the system takes it: /dev/ttyUSB0, a by-id name, \\.\COM12
  RawTcp,   // tcp://HOST:PORT: the line's bytes as they are, over TCP
  Rfc2217,  // rfc2217://HOST:PORT: Telnet with the com port option, which sets the line too
};

// What a row's parser makes of a text.
enum class PortParse : uint8_t {
  Taken,    // the address is of this kind; `address` holds it
  NotMine,  // a kind typed without a scheme leaves the text to the next such row
  Refused,  // of this kind, but no address: `why` says what is wrong
};

// One kind of port, the one place that knows it: how it is typed, what it stands for and the
// device that opens it. A new kind is a new row (PortKinds.cpp) and its device class.
struct PortKindRow {
  PortKind kind;
  // "tcp" for an address typed "tcp://..."; "" for a kind typed without a scheme.
  const char* scheme;
  // Takes the text after "scheme://" (the whole text for a kind without a scheme).
  PortParse (*parse)(const std::string& text, PortAddress& address, std::string& why);
  // The device path the address stands for ("/dev/ttyS2"); "" when it reaches no device node.
  std::string (*path)(const PortAddress& address);
  // A new, unopened device for the address.
  std::unique_ptr<SerialDevice> (*device)(const PortAddress& address);
};

// The rows, in the order a text without a scheme is offered to them; `count` is set to their number.
const PortKindRow* PortKindRows(size_t& count);
// The row of `kind`.
const PortKindRow& RowOfKind(PortKind kind);
