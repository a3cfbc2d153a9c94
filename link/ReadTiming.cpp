#include "ReadTiming.h"

#include <algorithm>

ReadTiming::ReadTiming(const Timeouts& timeouts, size_t length, uint64_t startUs)
    : m_totalDeadline(
          timeouts.readTotalMultiplier == 0 && timeouts.readTotalConstant == 0
              ? kNever
              : startUs +
                    (uint64_t{timeouts.readTotalConstant} + uint64_t{timeouts.readTotalMultiplier} * length) * 1000u),
      m_intervalUs(uint64_t{timeouts.readInterval} * 1000u),
      m_length(length) {}

void ReadTiming::BytesArrived(size_t count, uint64_t nowUs) {
  if (count == 0) return;
  m_received += count;
  m_lastByteUs = nowUs;
}

uint64_t ReadTiming::DeadlineUs() const {
  if (m_received == 0 || m_intervalUs == 0) return m_totalDeadline;
  return std::min(m_totalDeadline, m_lastByteUs + m_intervalUs);
}
