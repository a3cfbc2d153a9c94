#include "SerialPort.h"

char g_portName[12] = "COM1";

namespace {

constexpr LineSettings kLineSettings{19200, 8, 0 /* no parity */, 0 /* one stop bit */, '\n'};
constexpr Timeouts kTimeouts{500, 1, 4000, 1, 100};

FastMode g_fastMode;
// A fast read that ended before the plain rule would have may have left bytes on the line that
// a normal read-out would have taken with it. Kept across openings: they may come while the port
// is closed, and would then shift the next group's first reply. After a read that ended by the
// plain rule nothing is dropped, so that the line is left exactly as a normal read-out leaves it.
bool g_readEndedEarly = false;

// Left-over bytes dropped before a command, at most: a babbling line is not drained for ever.
constexpr size_t kMaxDropped = size_t{64} * 1024;

}  // namespace

void SetFastMode(const FastMode& mode) {
  g_fastMode = mode;
  g_readEndedEarly = false;
}

const FastMode& GetFastMode() { return g_fastMode; }

std::string OpenFailureText(const std::string& portName) { return portName + " did not exist"; }

SerialPort::SerialPort() = default;

SerialPort::~SerialPort() {
  if (m_port) m_port->Close();
}

void SerialPort::Open(const PortAddress& address, const std::string& name) {
  m_portName = name;
  std::unique_ptr<SerialDevice> device = CreateSerialDevice(address);
  if (!device || !device->Open()) {
    m_errorText = OpenFailureText(m_portName);
    return;
  }
  m_port = std::move(device);

  LineSettings settings;
  if (!m_port->GetLineSettings(settings)) {
    m_errorText = "Could not get state " + m_portName;
    return;
  }
  settings.baudRate = kLineSettings.baudRate;
  settings.byteSize = kLineSettings.byteSize;
  settings.parity = kLineSettings.parity;
  settings.stopBits = kLineSettings.stopBits;
  settings.eofChar = kLineSettings.eofChar;
  if (!m_port->SetLineSettings(settings)) {
    m_errorText = "Could not set state " + m_portName;
    return;
  }
  Timeouts unused;
  if (!m_port->GetTimeouts(unused)) {
    m_errorText = "Could not get timeouts " + m_portName;
    return;
  }
  if (!m_port->SetTimeouts(kTimeouts)) m_errorText = "Could not set timeouts " + m_portName;
}

bool SerialPort::Write(unsigned char* buffer, size_t length) {
  if (length > 0 && buffer[0] == 0xF0) {
    unsigned x = 0;
    for (size_t i = 0; i + 1 < length; ++i) x ^= buffer[i];
    buffer[length - 1] = static_cast<unsigned char>((x + length + 1) % 128);
    buffer[length] = 0xF7;
    ++length;
  }
  if (g_fastMode.on && g_readEndedEarly && m_port) {
    unsigned char dropped[512];
    size_t count = 0;
    for (size_t total = 0; total < kMaxDropped && m_port->ReadWaiting(dropped, sizeof dropped, count) && count > 0;)
      total += count;
  }
  size_t written = 0;
  if (!m_port || !m_port->Write(buffer, length, written)) {
    m_errorText = "Could not write to port " + m_portName;
    return false;
  }
  if (written != length) {
    m_errorText = "No data written to port " + m_portName;
    return false;
  }
  return true;
}

bool SerialPort::Read(unsigned char* buffer, size_t n) {
  m_lastReadCount = 0;
  size_t received = 0;
  if (!m_port || !m_port->Read(buffer, n, received)) {
    m_errorText = "Could not read from port " + m_portName;
    return false;
  }
  if (received == 0) {
    m_errorText = "No answer from port " + m_portName;
    return false;
  }
  m_lastReadCount = received;
  return true;
}

bool SerialPort::ReadReply(unsigned char* buffer, size_t n, ReplyShape shape, bool switchProbe) {
  if (!g_fastMode.on) return Read(buffer, n);
  m_lastReadCount = 0;
  size_t received = 0;
  ReadEnd why = ReadEnd::TimeLimit;
  const ReplyEnd end{shape, switchProbe ? g_fastMode.probeWindowMs : 0};
  if (!m_port || !m_port->ReadReply(buffer, n, end, received, why)) {
    m_errorText = "Could not read from port " + m_portName;
    return false;
  }
  g_readEndedEarly = why == ReadEnd::ReplyComplete || why == ReadEnd::WindowOver;
  if (received == 0) {
    m_errorText = "No answer from port " + m_portName;
    return false;
  }
  m_lastReadCount = received;
  return true;
}
