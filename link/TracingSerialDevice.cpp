/*
 * Passes open, close, read and write calls on to a wrapped device and logs the outcome of each as
 * one line. The device is called first, so a line's time is that of the call's end and its bytes
 * are those the device reported; results go back to the caller unchanged. Without a wrapped device
 * Open fails and Close does nothing, while the other calls need one.
 */
#include "TracingSerialDevice.h"

#include <string>

#include "Clock.h"

// `out` is not closed here and must outlive the wrapper. `startMs` must come from the clock Dump
// reads, as it is subtracted from that clock's time.
TracingSerialDevice::TracingSerialDevice(std::unique_ptr<SerialDevice> inner, std::FILE* out, uint64_t startMs,
                                         std::string name)
    : m_inner(std::move(inner)), m_out(out), m_startMs(startMs), m_name(std::move(name)) {}

bool TracingSerialDevice::Open() {
  const bool ok = m_inner && m_inner->Open();
  // The temporary string behind the failure note lives until the whole statement ends, so its
  // pointer holds during Dump.
  Dump("open", nullptr, 0, ok ? m_name.c_str() : (m_name + " failed").c_str());
  return ok;
}

bool TracingSerialDevice::Write(const uint8_t* data, size_t length, size_t& written) {
  const bool ok = m_inner->Write(data, length, written);
  // Dumps `written` bytes, not `length`, after a failure too, so the device must set the count in
  // either case.
  Dump(">", data, written, ok ? (written == length ? "" : "short write") : "write failed");
  return ok;
}

bool TracingSerialDevice::Read(uint8_t* data, size_t length, size_t& received) {
  const bool ok = m_inner->Read(data, length, received);
  Dump("<", data, received, ok ? (received == 0 ? "no answer" : "") : "read failed");
  return ok;
}

bool TracingSerialDevice::ReadReply(uint8_t* data, size_t length, const ReplyEnd& end, size_t& received, ReadEnd& why) {
  const bool ok = m_inner->ReadReply(data, length, end, received, why);
  const std::string note = !ok ? "read failed" : (received == 0 ? "no answer: " : "") + std::string(ReadEndText(why));
  Dump("<", data, received, note.c_str());
  return ok;
}

bool TracingSerialDevice::ReadWaiting(uint8_t* data, size_t length, size_t& received) {
  const bool ok = m_inner->ReadWaiting(data, length, received);
  // A successful call that found nothing leaves no line in the trace.
  if (!ok || received > 0) Dump("<", data, received, ok ? "left over, dropped" : "read failed");
  return ok;
}

void TracingSerialDevice::Close() {
  if (!m_inner) return;
  m_inner->Close();
  Dump("close", nullptr, 0, m_name.c_str());
}

void TracingSerialDevice::Dump(const char* direction, const uint8_t* data, size_t length, const char* note) {
  // Milliseconds since the start: 12345 is printed as 12.345, the seconds padded to six columns.
  const uint64_t t = GetClock().NowMs() - m_startMs;
  std::string hex;
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    // Two hex digits, a blank and the terminating zero fill it exactly.
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02X ", data[i]);
    hex += byte;
    // Control bytes become dots, so a CR or LF in the data cannot break the trace line.
    text += data[i] >= 0x20 && data[i] < 0x7F ? static_cast<char>(data[i]) : '.';
  }
  std::fprintf(m_out, "[%6llu.%03llu] %-5s %s%s%s%s%s\n", static_cast<unsigned long long>(t / 1000),
               static_cast<unsigned long long>(t % 1000), direction, hex.c_str(), length ? "|" : "", text.c_str(),
               length ? "| " : "", note);
  // Flushed after each line, so the trace up to the last call is not left in the stream's buffer
  // if the program crashes.
  std::fflush(m_out);
}
