#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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

// One serial device, as the operating system offers it. Backends report facts (done or not,
// bytes moved) and know nothing of commands, SysEx or error texts.
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;

  // Opens the named device for exclusive use; false when that is not possible.
  virtual bool Open(const std::string& name) = 0;
  // Reads the current line settings and keeps them, so that Set changes only our fields.
  virtual bool GetLineSettings(LineSettings& settings) = 0;
  virtual bool SetLineSettings(const LineSettings& settings) = 0;
  virtual bool GetTimeouts(Timeouts& timeouts) = 0;
  virtual bool SetTimeouts(const Timeouts& timeouts) = 0;
  // Blocks until all bytes are written or the write time-out passes; `written` tells how many went.
  virtual bool Write(const uint8_t* data, size_t length, size_t& written) = 0;
  // Blocks under the read time-outs; `received` tells how many bytes arrived.
  virtual bool Read(uint8_t* data, size_t length, size_t& received) = 0;
  // Releases the device; harmless when it is not open.
  virtual void Close() = 0;
};

using SerialDeviceFactory = std::function<std::unique_ptr<SerialDevice>()>;

// A new device object of the platform's backend, or of the factory a caller installed.
std::unique_ptr<SerialDevice> CreateSerialDevice();

// Installs a factory for every later CreateSerialDevice (tests, tracing); an empty one restores
// the platform's backend.
void SetSerialDeviceFactory(SerialDeviceFactory factory);

// The platform's own backend, for factories that wrap it.
std::unique_ptr<SerialDevice> CreatePlatformSerialDevice();
