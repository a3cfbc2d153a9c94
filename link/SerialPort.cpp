#include "SerialPort.h"

char g_portName[12] = "COM1";

namespace {

constexpr LineSettings kLineSettings{19200, 8, 0 /* no parity */, 0 /* one stop bit */, '\n'};
constexpr Timeouts kTimeouts{500, 1, 4000, 1, 100};

}  // namespace

SerialPort::SerialPort() = default;

SerialPort::~SerialPort() {
  if (m_port) m_port->Close();
}

void SerialPort::Open(const char* name) {
  m_portName = name;
  std::unique_ptr<SerialDevice> device = CreateSerialDevice();
  if (!device || !device->Open(m_portName)) {
    m_errorText = m_portName + " did not exist";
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
