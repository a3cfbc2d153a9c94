#include "TcpSerialDevice.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "NetResolve.h"
#include "NetworkFailure.h"
#include "ReadTiming.h"
#include "TelnetCodec.h"

namespace {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// A server that ends a connection this soon after accepting it most likely did not take it:
// ser2net agrees the Telnet options, sends "Port already in use" and closes while another client
// holds its line.
constexpr uint64_t kRefusedWithinUs = uint64_t{1000} * 1000;

// At most this much is taken from the socket in one go, so that a flooding server cannot keep a
// read from looking at its deadline.
constexpr size_t kMaxPumpBytes = size_t{64} * 1024;

// A connection turned away this soon after our own previous one to the address closed is tried
// once more, after this pause.
constexpr uint64_t kLatelyUs = uint64_t{1000} * 1000;
constexpr int kRetryPauseMs = 250;

// A wait on a full receive queue: it is looked at again after this at the latest.
constexpr uint64_t kFullQueueWaitUs = uint64_t{100} * 1000;

// Added to the line's time for the last bytes before a close: the server's scheduling.
constexpr uint64_t kDrainMarginUs = uint64_t{10} * 1000;
// The line time waited for is never longer than this.
constexpr uint64_t kMaxDrainUs = uint64_t{1000} * 1000;

std::mutex g_closedMutex;
std::map<std::string, uint64_t> g_closedUs;  // when this process last closed each address

bool ClosedLately(const std::string& address) {
  std::lock_guard<std::mutex> lock(g_closedMutex);
  const auto it = g_closedUs.find(address);
  return it != g_closedUs.end() && NetNowUs() - it->second < kLatelyUs;
}

uint64_t TotalDeadline(uint64_t startUs, uint32_t multiplier, uint32_t constant, size_t length) {
  if (multiplier == 0 && constant == 0) return kNever;
  return startUs + (uint64_t{constant} + uint64_t{multiplier} * length) * 1000u;
}

}  // namespace

TcpSerialDevice::TcpSerialDevice(std::string host, uint16_t port, std::string addressText)
    : m_host(std::move(host)), m_port(port), m_addressText(std::move(addressText)) {}

TcpSerialDevice::~TcpSerialDevice() { TcpSerialDevice::Close(); }

bool TcpSerialDevice::Open() {
  for (int attempt = 0;; ++attempt) {
    Close();
    ClearNetworkFailure();
    std::string cause;
    m_socket = NetSocket::Connect(m_host, m_port, kConnectTimeoutMs, cause);
    if (!m_socket) {
      Fail(cause);
      return false;
    }
    m_connectedUs = NetNowUs();
    m_timeouts = Timeouts{};
    if (Negotiate()) return true;
    if (!TurnedAway(attempt)) {
      Close();
      return false;
    }
  }
}

bool TcpSerialDevice::TurnedAway(int attempt) {
  if (!m_ended || attempt > 0 || !ClosedLately(m_addressText)) return false;
  // Through a slow link ser2net was seen to turn the next group's connection away as "in use"
  // while it still freed the line from our previous one. Nothing has reached the monitor yet.
  Close();
  std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
  return true;
}

bool TcpSerialDevice::GetLineSettings(LineSettings& settings) {
  if (!m_socket) return false;
  settings = m_settings;
  return true;
}

bool TcpSerialDevice::SetLineSettings(const LineSettings& settings) {
  if (!m_socket) return false;
  m_settings = settings;
  return true;
}

bool TcpSerialDevice::GetTimeouts(Timeouts& timeouts) {
  if (!m_socket) return false;
  timeouts = m_timeouts;
  return true;
}

bool TcpSerialDevice::SetTimeouts(const Timeouts& timeouts) {
  if (!m_socket) return false;
  m_timeouts = timeouts;
  return true;
}

bool TcpSerialDevice::Write(const uint8_t* data, size_t length, size_t& written) {
  written = 0;
  if (!m_socket) return false;
  // A server that has ended the connection may still take a send into the kernel's buffer.
  if (m_ended) {
    Fail(EndCause());
    return false;
  }
  const uint64_t deadline =
      TotalDeadline(NetNowUs(), m_timeouts.writeTotalMultiplier, m_timeouts.writeTotalConstant, length);
  std::vector<uint8_t> bytes;
  Encode(data, length, bytes);
  size_t sent = 0;
  if (!m_socket->Send(bytes.data(), bytes.size(), deadline, sent)) {
    Fail(ConnectionCause(m_socket->Cause()));
    return false;
  }
  if (sent > 0) {
    m_lastWriteUs = NetNowUs();
    m_unanswered += sent;
  }
  if (sent == bytes.size()) {
    written = length;
  } else {
    // Data bytes whose encoding went out whole.
    std::vector<uint8_t> one;
    size_t covered = 0;
    for (size_t i = 0; i < length; ++i) {
      one.clear();
      Encode(data + i, 1, one);
      if (covered + one.size() > sent) break;
      covered += one.size();
      ++written;
    }
  }
  return true;
}

bool TcpSerialDevice::ReadReply(uint8_t* data, size_t length, const ReplyEnd& end, size_t& received, ReadEnd& why) {
  received = 0;
  if (!m_socket) return false;
  ReadTiming timing(m_timeouts, length, NetNowUs(), end);
  while (!timing.EndsNow()) {
    if (!m_data.Empty()) {
      const size_t n = m_data.Pop(data + received, length - received);
      timing.BytesArrived(data, n, NetNowUs());
      received += n;
      continue;
    }
    // As a hung-up line: the bytes that came before the end are delivered, then the read fails.
    if (m_ended) {
      Fail(EndCause());
      return false;
    }
    // Past the deadline the read ends; at it, the socket is asked once more without waiting, so
    // that a byte there is still taken.
    const uint64_t now = NetNowUs();
    if (!timing.Within(now)) break;
    if (!PumpUntil(timing.DeadlineUs()) && !m_ended) return false;
  }
  why = timing.Reason();
  if (received > 0) {
    if (!m_answered && m_silenceNoted) ClearNetworkFailure();
    m_answered = true;
    m_unanswered = 0;
  } else if (!m_answered) {
    // Not a failure of the link yet (a monitor may ignore a probe), but the likely cause if the
    // read-out ends for want of an answer.
    Fail("nothing came from the server's line (is the monitor connected and on?)");
    m_silenceNoted = true;
  }
  return true;
}

bool TcpSerialDevice::ReadWaiting(uint8_t* data, size_t length, size_t& received) {
  received = 0;
  if (!m_socket) return false;
  Pump();
  if (m_data.Empty() && m_ended) {
    Fail(EndCause());
    return false;
  }
  received = m_data.Pop(data, length);
  return true;
}

void TcpSerialDevice::Close() {
  if (m_socket && !m_ended && m_unanswered > 0) {
    const std::string failure = LastNetworkFailure();
    Drain();
    if (failure.empty())
      ClearNetworkFailure();
    else
      SetNetworkFailure(failure);
  }
  if (m_socket) {
    std::lock_guard<std::mutex> lock(g_closedMutex);
    g_closedUs[m_addressText] = NetNowUs();
  }
  m_socket.reset();
  m_data.Clear();
  m_ended = false;
  m_opening.clear();
  m_speaksTelnet = false;
  m_answered = false;
  m_silenceNoted = false;
  m_unanswered = 0;
}

void TcpSerialDevice::Drain() { WaitLineTime(m_lastWriteUs); }

void TcpSerialDevice::WaitLineTime(uint64_t fromUs) const {
  // Ten bits a byte: start, eight data bits, stop.
  const uint64_t baud = std::max<uint32_t>(m_settings.baudRate, 300);
  const uint64_t lineUs = std::min<uint64_t>(uint64_t{m_unanswered} * 10 * 1000 * 1000 / baud, kMaxDrainUs);
  const uint64_t until = fromUs + lineUs + kDrainMarginUs;
  const uint64_t now = NetNowUs();
  if (until > now) std::this_thread::sleep_for(std::chrono::microseconds(until - now));
}

void TcpSerialDevice::Decode(const uint8_t* raw, size_t length) {
  for (size_t i = 0; i < length && m_opening.size() < 2; ++i) m_opening.push_back(raw[i]);
  const uint8_t verb = m_opening.size() == 2 ? m_opening[1] : 0;
  if (m_opening[0] == telnet::kIac && (verb == telnet::kWill || verb == telnet::kWont || verb == telnet::kDo ||
                                       verb == telnet::kDont || verb == telnet::kSb)) {
    m_speaksTelnet = true;
    m_data.Clear();
    return;
  }
  m_data.Push(raw, length);
}

void TcpSerialDevice::Encode(const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
  out.insert(out.end(), data, data + length);
}

bool TcpSerialDevice::SendRaw(const std::vector<uint8_t>& bytes, uint64_t deadlineUs) {
  size_t sent = 0;
  if (!m_socket->Send(bytes.data(), bytes.size(), deadlineUs, sent)) {
    Fail(ConnectionCause(m_socket->Cause()));
    return false;
  }
  if (sent != bytes.size()) {
    Fail("the server took no data");
    return false;
  }
  return true;
}

bool TcpSerialDevice::Pump() {
  if (m_ended) return false;
  uint8_t buffer[4096];
  for (size_t total = 0; total < kMaxPumpBytes && m_data.Room() > 0;) {
    const long n = m_socket->Receive(buffer, std::min(sizeof buffer, m_data.Room()));
    if (n == 0) break;
    if (n > 0) Decode(buffer, static_cast<size_t>(n));
    if (n < 0 || m_speaksTelnet) {
      m_ended = true;
      Fail(EndCause());
      return false;
    }
    total += static_cast<size_t>(n);
  }
  return true;
}

bool TcpSerialDevice::PumpUntil(uint64_t deadlineUs) {
  if (m_ended) return false;
  if (m_data.Room() == 0) {
    const uint64_t now = NetNowUs();
    if (deadlineUs > now)
      std::this_thread::sleep_for(std::chrono::microseconds(std::min(deadlineUs - now, kFullQueueWaitUs)));
    return true;
  }
  switch (m_socket->WaitReadable(deadlineUs)) {
    case NetSocket::Wait::Readable:
      return Pump();
    case NetSocket::Wait::TimedOut:
      return true;
    case NetSocket::Wait::Failed:
      break;
  }
  Fail("waiting for the server failed");
  return false;
}

void TcpSerialDevice::Fail(const std::string& cause) { SetNetworkFailure(m_addressText + ": " + cause); }

std::string TcpSerialDevice::EndCause() const {
  if (m_speaksTelnet) {
    std::string address = m_addressText;
    const std::string raw = "tcp://";
    if (address.compare(0, raw.size(), raw) == 0) address.replace(0, raw.size(), "rfc2217://");
    return "the server speaks Telnet, as an RFC 2217 port does: give the port as " + address;
  }
  return ConnectionCause(m_socket ? m_socket->Cause() : std::string());
}

std::string TcpSerialDevice::ConnectionCause(std::string cause) const {
  if (cause.empty()) cause = "the server closed the connection";
  const bool ended = cause == "the server closed the connection" || cause == "the server reset the connection";
  if (ended && NetNowUs() - m_connectedUs < kRefusedWithinUs) cause += " (another client may hold its line)";
  return cause;
}
