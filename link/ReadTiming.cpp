/*
 * Works out when a read ends from times its caller passes in; it reads no clock itself.
 * BytesArrived moves the state on, while EndsNow and DeadlineUs tell the reader whether to go on
 * waiting. Reason afterwards repeats the deadline's comparisons to name the limit that won.
 */
#include "ReadTiming.h"

#include <algorithm>

#include "SysExFrame.h"

const char* ReadEndText(ReadEnd why) {
  switch (why) {
    case ReadEnd::AllBytes:
      return "all bytes";
    case ReadEnd::ReplyComplete:
      return "reply complete";
    case ReadEnd::WindowOver:
      return "window over";
    case ReadEnd::Gap:
      return "gap after last byte";
    case ReadEnd::TimeLimit:
      return "time limit";
  }
  return "?";
}

// Constant 50, multiplier 2 and 10 bytes give startUs + 70,000; widening to 64 bits first keeps
// the product from wrapping at 32.
ReadTiming::ReadTiming(const Timeouts& timeouts, size_t length, uint64_t startUs, const ReplyEnd& end)
    : m_totalDeadline(
          timeouts.readTotalMultiplier == 0 && timeouts.readTotalConstant == 0
              ? kNever
              : startUs +
                    (uint64_t{timeouts.readTotalConstant} + uint64_t{timeouts.readTotalMultiplier} * length) * 1000u),
      m_intervalUs(uint64_t{timeouts.readInterval} * 1000u),
      m_length(length),
      m_shape(end.shape) {
  if (end.firstByteWindowMs > 0) m_windowEnd = startUs + uint64_t{end.firstByteWindowMs} * 1000u;
}

void ReadTiming::BytesArrived(size_t count, uint64_t nowUs) {
  if (count == 0) return;
  m_received += count;
  m_lastByteUs = nowUs;
}

void ReadTiming::BytesArrived(const uint8_t* reply, size_t count, uint64_t nowUs) {
  const size_t before = m_received;
  BytesArrived(count, nowUs);
  if (m_complete || count == 0) return;
  if (m_shape == ReplyShape::TextLine) {
    // Only the new bytes are searched, and never byte 0, which cannot end the line.
    for (size_t i = std::max<size_t>(before, 1); i < m_received; ++i)
      if (reply[i] == '\n') m_complete = true;
  } else if (m_shape == ReplyShape::SysEx && m_received > kIdentityEntryCountIndex && reply[0] == kSysExStart) {
    // The count byte has come by now, so the full size is known; a wrong last byte leaves the
    // time-outs to decide.
    const size_t end = IdentityReplySize(reply[kIdentityEntryCountIndex]);
    m_complete = m_received >= end && reply[end - 1] == kSysExEnd;
  }
}

uint64_t ReadTiming::DeadlineUs() const {
  if (m_received == 0) return std::min(m_totalDeadline, m_windowEnd);
  if (m_intervalUs == 0) return m_totalDeadline;
  return std::min(m_totalDeadline, m_lastByteUs + m_intervalUs);
}

ReadEnd ReadTiming::Reason() const {
  if (m_complete) return ReadEnd::ReplyComplete;
  if (m_received >= m_length) return ReadEnd::AllBytes;
  // On a tie the total limit is named.
  if (m_received == 0) return m_windowEnd < m_totalDeadline ? ReadEnd::WindowOver : ReadEnd::TimeLimit;
  return m_intervalUs > 0 && m_lastByteUs + m_intervalUs < m_totalDeadline ? ReadEnd::Gap : ReadEnd::TimeLimit;
}
