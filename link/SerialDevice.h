#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "PortAddress.h"

// The line settings the link writes; a backend keeps every other setting as the port reported it.
struct LineSettings {
  uint32_t baudRate = 0;
  uint8_t byteSize = 0;
  uint8_t parity = 0;    // 0: none
  uint8_t stopBits = 0;  // 0: one stop bit
  char eofChar = 0;      // end-of-data character, where the platform has one
};

// Read and write time-outs in milliseconds, with the meaning Windows gives them.
struct Timeouts {
  uint32_t readInterval = 0;
  uint32_t readTotalMultiplier = 0;
  uint32_t readTotalConstant = 0;
  uint32_t writeTotalMultiplier = 0;
  uint32_t writeTotalConstant = 0;
};

// What a fast read knows of the reply it waits for, so that it can end with the reply instead of
// waiting out the silence after it (see ReadTiming).
enum class ReplyShape : uint8_t {
  Unknown,   // nothing: the time-outs alone
  TextLine,  // lead byte, text, line end: complete at a line feed after byte 0
  SysEx,     // F0 ... checksum F7 with the identity reply's announced length: complete at its F7
};

// How a read may end before its time-outs.
struct ReplyEnd {
  ReplyShape shape = ReplyShape::Unknown;
  uint32_t firstByteWindowMs = 0;  // >0: the read ends when no byte has come by then
};

// Why a read ended.
enum class ReadEnd : uint8_t {
  AllBytes,       // every byte asked for came
  ReplyComplete,  // the reply's own end came
  WindowOver,     // no byte within the first-byte window
  Gap,            // the interval time-out after the last byte
  TimeLimit,      // the total time-out
};

// A few words for a trace: "reply complete", "window over", ...
const char* ReadEndText(ReadEnd why);

// One serial device, as the operating system offers it. Backends report facts (done or not,
// bytes moved) and know nothing of commands, SysEx or error texts. A device is made for one
// address (CreateSerialDevice) and opens what that address reaches.
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;

  // Opens the device for exclusive use; false when that is not possible.
  virtual bool Open() = 0;
  // Reads the current line settings and keeps them, so that Set changes only our fields.
  virtual bool GetLineSettings(LineSettings& settings) = 0;
  virtual bool SetLineSettings(const LineSettings& settings) = 0;
  virtual bool GetTimeouts(Timeouts& timeouts) = 0;
  virtual bool SetTimeouts(const Timeouts& timeouts) = 0;
  // Blocks until all bytes are written or the write time-out passes; `written` tells how many went.
  virtual bool Write(const uint8_t* data, size_t length, size_t& written) = 0;
  // Blocks under the read time-outs; `received` tells how many bytes arrived. A read that
  // knows nothing of its reply: ReadReply without a reply end, unless a backend reads otherwise.
  virtual bool Read(uint8_t* data, size_t length, size_t& received) {
    ReadEnd why;
    return ReadReply(data, length, ReplyEnd(), received, why);
  }
  // Reads as Read does, and may also end earlier as `end` allows: once the reply is complete, or
  // when no byte has come within its first-byte window. `why` tells what ended a read that did
  // not fail.
  virtual bool ReadReply(uint8_t* data, size_t length, const ReplyEnd& end, size_t& received, ReadEnd& why) = 0;
  // Takes up to `length` bytes that have already arrived, without waiting.
  virtual bool ReadWaiting(uint8_t* data, size_t length, size_t& received) = 0;
  // Releases the device; harmless when it is not open.
  virtual void Close() = 0;
};

using SerialDeviceFactory = std::function<std::unique_ptr<SerialDevice>(const PortAddress& address)>;

// A new device object for `address`: of the factory a caller installed, otherwise the one its
// kind calls for (DeviceOfKind).
std::unique_ptr<SerialDevice> CreateSerialDevice(const PortAddress& address);

// Installs a factory for every later CreateSerialDevice (tests, tracing); an empty one restores
// the choice by kind. `systemPorts` says its devices are the system's own ports (tracing wraps
// them), which read-outs lock against each other; a test's virtual line needs no such lock.
void SetSerialDeviceFactory(SerialDeviceFactory factory, bool systemPorts = false);
// False while a factory of devices that are not the system's ports is installed.
bool DevicesAreSystemPorts();

// The device an address's kind calls for (its row in PortKinds.cpp): the platform's backend for
// a local port, a network device for a TCP or RFC 2217 one. For factories that wrap whatever the
// address picks.
std::unique_ptr<SerialDevice> DeviceOfKind(const PortAddress& address);

// The platform's own backend for the local device at `path` (SerialDevicePosix.cpp,
// SerialDeviceWin32.cpp).
std::unique_ptr<SerialDevice> LocalSerialDevice(const std::string& path);
