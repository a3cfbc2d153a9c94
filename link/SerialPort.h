#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "SerialDevice.h"

// The current port name: "COM1" at start, "COM<n>" once a read-out has picked port n.
// Every exchange group opens the port by what it holds at that moment.
extern char g_portName[12];

// How long the host waits for replies, for the whole process. The normal read-out (the default)
// waits out every read time-out. A fast one ends a read as soon as its reply is complete (see
// ReadTiming), gives a mode-switch probe only `probeWindowMs` for its first byte, and drops
// bytes left from an earlier reply before each command; commands, replies and their order stay
// the same.
struct FastMode {
  // A monitor that takes text commands starts its reply within a few tens of ms (the simulator:
  // 20 ms; the whole 40-byte reply takes 21 ms at 19200 baud); a USB adapter's latency timer
  // (16 ms each way) and a loaded machine add some more. 300 ms is several times that, and
  // still saves 3.7 s on each probe of a monitor that ignores text commands.
  static constexpr uint32_t kDefaultProbeWindowMs = 300;

  bool on = false;
  uint32_t probeWindowMs = kDefaultProbeWindowMs;
};

void SetFastMode(const FastMode& mode);
const FastMode& GetFastMode();

// The error text of a port that does not open: "COM1 did not exist".
std::string OpenFailureText(const std::string& portName);

// One opening of the serial port to the monitor, for one exchange group: 19200 baud 8N1,
// fixed time-outs, SysEx completion on the way out. Every failure replaces the error text
// with a fixed message and the port name; nothing throws. Not copyable; the destructor
// releases the port.
class SerialPort {
 public:
  SerialPort();
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens and configures the port at `address`, which texts call `name` ("COM1 did not exist").
  // Afterwards an empty ErrorText() means open and configured. After a failure in configuring,
  // the port stays held until destruction.
  void Open(const PortAddress& address, const std::string& name);
  // The same for the port a name stands for by itself (PortAddress::OfName), as the dialog opens
  // the port in g_portName.
  void Open(const char* name) { Open(PortAddress::OfName(name), name); }

  // Sends `length` bytes. A buffer starting with 0xF0 is a SysEx message whose last byte is a
  // placeholder: it is completed in place with checksum and 0xF7, so the buffer needs room for
  // `length` + 1 bytes. True when every byte was written.
  bool Write(unsigned char* buffer, size_t length);

  // Reads up to `n` bytes: until n arrived, 500 ms passed after a byte without another, or
  // 4000 + n ms in all. True when at least one byte arrived; bytes beyond those received are
  // left as they were.
  bool Read(unsigned char* buffer, size_t n);

  // Reads a reply of `shape` as Read does. In fast mode the read also ends once the reply is
  // complete and, for a mode-switch probe, when no byte has come within the probe window.
  bool ReadReply(unsigned char* buffer, size_t n, ReplyShape shape, bool switchProbe = false);

  // How many bytes the last Read delivered (0 after a failed one).
  size_t LastReadCount() const { return m_lastReadCount; }

  const std::string& ErrorText() const { return m_errorText; }

 private:
  std::string m_errorText;
  std::unique_ptr<SerialDevice> m_port;  // null unless the device opened
  std::string m_portName;
  size_t m_lastReadCount = 0;
};
