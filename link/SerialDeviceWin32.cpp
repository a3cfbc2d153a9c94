#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ReadTiming.h"
#include "SerialDevice.h"

namespace {

// A fast read waits in steps of at most this long: a Windows read time-out cannot end a read on
// a given byte, so the rule is checked between steps.
constexpr uint64_t kStepUs = 10000;

uint64_t NowUs() {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return static_cast<uint64_t>(now.QuadPart / frequency) * 1000000u +
         static_cast<uint64_t>(now.QuadPart % frequency) * 1000000u / static_cast<uint64_t>(frequency);
}

// The next step's time-out in ms: up to the deadline, at most a step, at least 1 ms (all-zero
// read time-outs would mean "wait for ever").
DWORD StepMs(uint64_t deadlineUs, uint64_t nowUs) {
  const uint64_t left = deadlineUs > nowUs ? deadlineUs - nowUs : 0;
  const uint64_t ms = (std::min(left, kStepUs) + 999) / 1000;
  return static_cast<DWORD>(ms > 0 ? ms : 1);
}

class Win32SerialDevice final : public SerialDevice {
 public:
  explicit Win32SerialDevice(std::string path) : m_path(std::move(path)) {}
  ~Win32SerialDevice() override { Close(); }

  // Share mode 0: exclusive. No FILE_FLAG_OVERLAPPED, so every transfer is synchronous and
  // bounded by the port's time-outs.
  bool Open() override {
    Close();
    m_handle = CreateFileA(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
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

  // A plain read is the driver's own, under the port's time-outs.
  bool Read(uint8_t* data, size_t length, size_t& received) override {
    received = 0;
    if (length > MAXDWORD) return false;
    OVERLAPPED position{};
    DWORD count = 0;
    const BOOL ok = ReadFile(m_handle, data, static_cast<DWORD>(length), &count, &position);
    received = count;
    return ok != FALSE;
  }

  // The port's own read time-outs are the limits; each step waits a few ms for whatever comes,
  // and ReadTiming judges between steps. A byte counts as come at the end of its step, so a
  // gap is never taken as longer than it was.
  bool ReadReply(uint8_t* data, size_t length, const ReplyEnd& end, size_t& received, ReadEnd& why) override {
    received = 0;
    COMMTIMEOUTS saved{};
    if (length > MAXDWORD || !GetCommTimeouts(m_handle, &saved)) return false;
    const Timeouts limits{saved.ReadIntervalTimeout, saved.ReadTotalTimeoutMultiplier, saved.ReadTotalTimeoutConstant,
                          0, 0};
    ReadTiming timing(limits, length, NowUs(), end);
    COMMTIMEOUTS step = saved;
    step.ReadIntervalTimeout = 0;
    step.ReadTotalTimeoutMultiplier = 0;
    bool ok = true;
    while (ok && !timing.EndsNow()) {
      const uint64_t now = NowUs();
      if (!timing.Within(now)) break;
      step.ReadTotalTimeoutConstant = StepMs(timing.DeadlineUs(), now);
      OVERLAPPED position{};
      DWORD count = 0;
      ok = SetCommTimeouts(m_handle, &step) &&
           ReadFile(m_handle, data + received, static_cast<DWORD>(length - received), &count, &position);
      if (count > 0) {
        timing.BytesArrived(data, count, NowUs());
        received += count;
      }
    }
    if (!SetCommTimeouts(m_handle, &saved)) ok = false;
    why = timing.Reason();
    return ok;
  }

  bool ReadWaiting(uint8_t* data, size_t length, size_t& received) override {
    received = 0;
    COMMTIMEOUTS saved{};
    if (length > MAXDWORD || !GetCommTimeouts(m_handle, &saved)) return false;
    // The documented form of "return at once with what is there".
    COMMTIMEOUTS now = saved;
    now.ReadIntervalTimeout = MAXDWORD;
    now.ReadTotalTimeoutMultiplier = 0;
    now.ReadTotalTimeoutConstant = 0;
    OVERLAPPED position{};
    DWORD count = 0;
    bool ok =
        SetCommTimeouts(m_handle, &now) && ReadFile(m_handle, data, static_cast<DWORD>(length), &count, &position);
    received = count;
    if (!SetCommTimeouts(m_handle, &saved)) ok = false;
    return ok;
  }

  void Close() override {
    if (m_handle == INVALID_HANDLE_VALUE) return;
    CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
  }

 private:
  std::string m_path;
  HANDLE m_handle = INVALID_HANDLE_VALUE;
  DCB m_dcb{};  // as the port reported it
};

}  // namespace

std::unique_ptr<SerialDevice> LocalSerialDevice(const std::string& path) {
  return std::make_unique<Win32SerialDevice>(path);
}
