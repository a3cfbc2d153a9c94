/*
 * Carries bytes between serial code and a scripted peer in memory, treating time as numbers to
 * compare instead of waits. A write hands its bytes to the peer at once and queues the answer with
 * the times at which it arrives; a read takes from that queue and moves the clock to the instant
 * at which it ends. The device objects only forward to the line, so settings, queued bytes and the
 * wire record carry over from one open to the next. The line must outlive its factory, the devices
 * made by it and the scope that installs it.
 */
#include "VirtualLine.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "ReadTiming.h"
#include "SerialPort.h"

namespace {

class VirtualSerialDevice final : public SerialDevice {
 public:
  VirtualSerialDevice(VirtualLine& line, std::string name) : m_line(line), m_name(std::move(name)) {}
  ~VirtualSerialDevice() override { Close(); }

  bool Open() override { return m_open = m_line.Open(m_name); }
  bool GetLineSettings(LineSettings& s) override { return m_line.GetLineSettings(s); }
  bool SetLineSettings(const LineSettings& s) override { return m_line.SetLineSettings(s); }
  bool GetTimeouts(Timeouts& t) override { return m_line.GetTimeouts(t); }
  bool SetTimeouts(const Timeouts& t) override { return m_line.SetTimeouts(t); }
  bool Write(const uint8_t* data, size_t length, size_t& written) override {
    return m_line.Write(data, length, written);
  }
  bool ReadReply(uint8_t* data, size_t length, const ReplyEnd& end, size_t& received, ReadEnd& why) override {
    return m_line.ReadReply(data, length, end, received, why);
  }
  bool ReadWaiting(uint8_t* data, size_t length, size_t& received) override {
    return m_line.ReadWaiting(data, length, received);
  }
  void Close() override {
    // Only the device whose Open succeeded releases the line. Without this check, destroying a
    // device that was refused would free the port under the one that holds it.
    if (m_open) m_line.Close();
    m_open = false;
  }

 private:
  VirtualLine& m_line;
  std::string m_name;  // the line opens under the names it was given
  bool m_open = false;
};

}  // namespace

SerialDeviceFactory VirtualLine::Factory() {
  return [this](const PortAddress& address) { return std::make_unique<VirtualSerialDevice>(*this, address.Text()); };
}

// The hang-up instant itself already counts as hung up, so opens and writes fail from then on.
bool VirtualLine::IsHungUp() const { return m_clock.NowMs() >= m_hangUpAt; }

std::vector<uint8_t> VirtualLine::HostBytes() const {
  std::vector<uint8_t> bytes;
  for (const WireEvent& e : m_wire)
    if (e.fromHost) bytes.insert(bytes.end(), e.bytes.begin(), e.bytes.end());
  return bytes;
}

bool VirtualLine::Open(const std::string& name) {
  // One holder at a time: a second open fails until the first device closes. Refused opens are not
  // counted.
  if (m_held || heldElsewhere || IsHungUp() || m_names.count(name) == 0) return false;
  m_held = true;
  ++m_opens;
  return true;
}

void VirtualLine::Close() { m_held = false; }

bool VirtualLine::GetLineSettings(LineSettings& s) {
  if (faults.getState) return false;
  s = m_settings;
  return true;
}

bool VirtualLine::SetLineSettings(const LineSettings& s) {
  if (faults.setState) return false;
  m_settings = s;
  return true;
}

bool VirtualLine::GetTimeouts(Timeouts& t) {
  if (faults.getTimeouts) return false;
  t = m_timeouts;
  return true;
}

bool VirtualLine::SetTimeouts(const Timeouts& t) {
  if (faults.setTimeouts) return false;
  m_timeouts = t;
  return true;
}

bool VirtualLine::Write(const uint8_t* data, size_t length, size_t& written) {
  written = 0;
  if (faults.writeFails || IsHungUp()) return false;
  const uint64_t start = m_clock.NowMs();
  written = std::min(length, faults.writeLimit);
  m_wire.push_back({start, true, std::vector<uint8_t>(data, data + written)});
  // With 10 bytes, a limit of 4, a constant of 50 and a multiplier of 2, the clock moves to start
  // + 70, and the call still returns true with `written` at 4. A complete write takes no virtual
  // time.
  if (written < length) {
    // The rest never leaves: the write ends at its total time-out.
    m_clock.AdvanceTo(start + m_timeouts.writeTotalConstant + uint64_t{m_timeouts.writeTotalMultiplier} * length);
  }
  if (m_peer == nullptr || written == 0) return true;
  const size_t queued = m_incoming.size();
  uint64_t t = start;
  for (PeerChunk& chunk : m_peer->Receive(data, written)) {
    // Each delay counts from the chunk before it: a write at 100 answered with delays of 5 and 10
    // queues bytes for 105 and 115.
    t += chunk.delayMs;
    for (uint8_t b : chunk.bytes) m_incoming.push_back({t, b});
    // The earliest hang-up wins; a later one cannot postpone it.
    if (chunk.hangUp) m_hangUpAt = std::min(m_hangUpAt, t);
  }
  // A fast reply may overtake a slow earlier one; bytes of equal time keep their order.
  const auto newBytes = m_incoming.begin() + static_cast<std::ptrdiff_t>(queued);
  // Reads look only at the front of the queue, so it must stay sorted by time. If its last byte is
  // due at 200 and the new reply starts at 150, the two sorted runs are merged.
  if (queued > 0 && newBytes != m_incoming.end() && newBytes->timeMs < (newBytes - 1)->timeMs)
    std::inplace_merge(m_incoming.begin(), newBytes, m_incoming.end(),
                       [](const Arrival& a, const Arrival& b) { return a.timeMs < b.timeMs; });
  return true;
}

bool VirtualLine::Read(uint8_t* data, size_t length, size_t& received) {
  ReadEnd why;
  return ReadReply(data, length, ReplyEnd(), received, why);
}

bool VirtualLine::ReadReply(uint8_t* data, size_t length, const ReplyEnd& replyEnd, size_t& received, ReadEnd& why) {
  received = 0;
  if (faults.readFails) return false;
  const uint64_t start = m_clock.NowMs();
  // ReadTiming counts in microseconds and the clock in milliseconds, hence the factors of 1000
  // here and below.
  ReadTiming timing(m_timeouts, length, start * 1000u, replyEnd);
  uint64_t end = start;
  while (!timing.EndsNow()) {
    // The next thing to happen: a byte (one that came before the read, at its start), or the
    // hang-up; a byte at the same instant comes first.
    const bool more = !m_incoming.empty();
    // A byte queued at 80 and read from 100 on counts as arriving at 100, so the timing sees no
    // event from before its start.
    const uint64_t arrival = more ? std::max(m_incoming.front().timeMs, start) : 0;
    const bool byteNext = more && arrival <= m_hangUpAt;
    const uint64_t next = byteNext ? arrival : m_hangUpAt;
    // The test for kNoHangUp comes first because multiplying that value by 1000 would overflow. An
    // event past the deadline stays queued for a later read.
    if (next == kNoHangUp || !timing.Within(next * 1000u)) {
      const uint64_t deadline = timing.DeadlineUs();
      // Nothing will ever come and nothing limits the wait: a real read would block for ever.
      if (deadline == ReadTiming::kNever) return false;
      // Rounds down to whole milliseconds: a deadline of 12500 us ends the read at 12.
      end = deadline / 1000u;
      break;
    }
    if (!byteNext) {
      // The line went away while the read waited.
      m_clock.AdvanceTo(m_hangUpAt);
      return false;
    }
    data[received++] = m_incoming.front().byte;
    m_incoming.pop_front();
    timing.BytesArrived(data, 1, arrival * 1000u);
    end = arrival;
  }
  // The clock moves once, after the loop: to the last byte's arrival if that byte ended the read,
  // or to the deadline if time ran out.
  m_clock.AdvanceTo(end);
  why = timing.Reason();
  if (received > 0) m_wire.push_back({end, false, std::vector<uint8_t>(data, data + received)});
  return true;
}

bool VirtualLine::ReadWaiting(uint8_t* data, size_t length, size_t& received) {
  received = 0;
  if (faults.readFails) return false;
  const uint64_t now = m_clock.NowMs();
  // Takes only what is due by now and leaves the clock alone: at 100, a byte due at 100 is read
  // and one due at 101 stays.
  while (received < length && !m_incoming.empty() && m_incoming.front().timeMs <= now) {
    data[received++] = m_incoming.front().byte;
    m_incoming.pop_front();
  }
  if (received > 0) m_wire.push_back({now, false, std::vector<uint8_t>(data, data + received)});
  return true;
}

VirtualLinkScope::VirtualLinkScope(VirtualClock& clock, const char* portName) {
  SetClock(&clock);
  std::snprintf(g_portName, sizeof g_portName, "%s", portName);
}

VirtualLinkScope::VirtualLinkScope(VirtualClock& clock, VirtualLine& line, const char* portName)
    : VirtualLinkScope(clock, portName) {
  Attach(line);
}

VirtualLinkScope::~VirtualLinkScope() {
  // Puts back fixed defaults, not what was installed before, so the end of a nested scope also
  // undoes the outer one.
  SetSerialDeviceFactory(nullptr);
  SetClock(nullptr);
  std::snprintf(g_portName, sizeof g_portName, "COM1");
}

void VirtualLinkScope::Attach(VirtualLine& line) { SetSerialDeviceFactory(line.Factory()); }
