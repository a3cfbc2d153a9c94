#include <windows.h>

#include <cstring>
#include <vector>

#include "PortNames.h"
#include "SerialDevice.h"

namespace {

class Win32SerialDevice final : public SerialDevice {
 public:
  ~Win32SerialDevice() override { Close(); }

  // Share mode 0: exclusive. No FILE_FLAG_OVERLAPPED, so every transfer is synchronous and
  // bounded by the port's time-outs.
  bool Open(const std::string& name) override {
    Close();
    const std::string path = ResolvePortPath(name);
    m_handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    return m_handle != INVALID_HANDLE_VALUE;
  }

  bool GetLineSettings(LineSettings& settings) override {
    std::memset(&m_dcb, 0, sizeof m_dcb);
    m_dcb.DCBlength = sizeof m_dcb;
    if (!GetCommState(m_handle, &m_dcb)) return false;
    settings.baudRate = m_dcb.BaudRate;
    settings.byteSize = m_dcb.ByteSize;
    settings.parity = m_dcb.Parity;
    settings.stopBits = m_dcb.StopBits;
    settings.eofChar = m_dcb.EofChar;
    return true;
  }

  // Writes back the DCB that GetLineSettings read, with only our fields changed.
  bool SetLineSettings(const LineSettings& settings) override {
    m_dcb.BaudRate = settings.baudRate;
    m_dcb.ByteSize = settings.byteSize;
    m_dcb.Parity = settings.parity;
    m_dcb.StopBits = settings.stopBits;
    m_dcb.EofChar = settings.eofChar;
    return SetCommState(m_handle, &m_dcb) != FALSE;
  }

  bool GetTimeouts(Timeouts& timeouts) override {
    COMMTIMEOUTS t{};
    if (!GetCommTimeouts(m_handle, &t)) return false;
    timeouts.readInterval = t.ReadIntervalTimeout;
    timeouts.readTotalMultiplier = t.ReadTotalTimeoutMultiplier;
    timeouts.readTotalConstant = t.ReadTotalTimeoutConstant;
    timeouts.writeTotalMultiplier = t.WriteTotalTimeoutMultiplier;
    timeouts.writeTotalConstant = t.WriteTotalTimeoutConstant;
    return true;
  }

  bool SetTimeouts(const Timeouts& timeouts) override {
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = timeouts.readInterval;
    t.ReadTotalTimeoutMultiplier = timeouts.readTotalMultiplier;
    t.ReadTotalTimeoutConstant = timeouts.readTotalConstant;
    t.WriteTotalTimeoutMultiplier = timeouts.writeTotalMultiplier;
    t.WriteTotalTimeoutConstant = timeouts.writeTotalConstant;
    return SetCommTimeouts(m_handle, &t) != FALSE;
  }

  bool Write(const uint8_t* data, size_t length, size_t& written) override {
    written = 0;
    if (length > MAXDWORD) return false;
    OVERLAPPED position{};
    DWORD count = 0;
    const BOOL ok = WriteFile(m_handle, data, static_cast<DWORD>(length), &count, &position);
    written = count;
    return ok != FALSE;
  }

  bool Read(uint8_t* data, size_t length, size_t& received) override {
    received = 0;
    if (length > MAXDWORD) return false;
    OVERLAPPED position{};
    DWORD count = 0;
    const BOOL ok = ReadFile(m_handle, data, static_cast<DWORD>(length), &count, &position);
    received = count;
    return ok != FALSE;
  }

  void Close() override {
    if (m_handle == INVALID_HANDLE_VALUE) return;
    CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE m_handle = INVALID_HANDLE_VALUE;
  DCB m_dcb{};  // as the port reported it
};

}  // namespace

std::unique_ptr<SerialDevice> CreatePlatformSerialDevice() { return std::make_unique<Win32SerialDevice>(); }
