#pragma once

#include <cstdio>
#include <memory>

#include "SerialDevice.h"

// Wraps a device and logs every byte written and read, in hex and printable form, with the
// clock's millisecond time since the wrapper's creation; for a fast read also why it ended, and
// bytes dropped as left over from an earlier reply. `name` is what the trace calls the port.
class TracingSerialDevice : public SerialDevice {
 public:
  TracingSerialDevice(std::unique_ptr<SerialDevice> inner, std::FILE* out, uint64_t startMs, std::string name);

  bool Open() override;
  bool GetLineSettings(LineSettings& settings) override { return m_inner->GetLineSettings(settings); }
  bool SetLineSettings(const LineSettings& settings) override { return m_inner->SetLineSettings(settings); }
  bool GetTimeouts(Timeouts& timeouts) override { return m_inner->GetTimeouts(timeouts); }
  bool SetTimeouts(const Timeouts& timeouts) override { return m_inner->SetTimeouts(timeouts); }
  bool Write(const uint8_t* data, size_t length, size_t& written) override;
  bool Read(uint8_t* data, size_t length, size_t& received) override;
  bool ReadReply(uint8_t* data, size_t length, const ReplyEnd& end, size_t& received, ReadEnd& why) override;
  bool ReadWaiting(uint8_t* data, size_t length, size_t& received) override;
  void Close() override;

 private:
  void Dump(const char* direction, const uint8_t* data, size_t length, const char* note);

  std::unique_ptr<SerialDevice> m_inner;
  std::FILE* m_out;
  uint64_t m_startMs;
  std::string m_name;
};
