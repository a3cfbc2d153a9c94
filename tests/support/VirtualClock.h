#pragma once

#include <cstdint>

#include "Clock.h"

// A clock that moves only when told to; SleepMs advances it at once. Installed with SetClock,
// it makes time-outs and pauses cost no wall time.
class VirtualClock : public Clock {
 public:
  uint64_t NowMs() override { return m_now; }
  void SleepMs(uint32_t ms) override { m_now += ms; }
  void AdvanceTo(uint64_t t) {
    if (t > m_now) m_now = t;
  }

 private:
  uint64_t m_now = 0;
};
