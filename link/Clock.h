#pragma once

#include <cstdint>

// Time as the link and the read-out see it: a monotonic millisecond count and a pause.
// Tests install a virtual clock so that time-outs and pauses cost no wall time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t NowMs() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
};

// The clock in use: the system's monotonic clock unless a test installed another.
Clock& GetClock();

// Installs `clock` (not owned) for the whole process; nullptr restores the system clock.
void SetClock(Clock* clock);

// A clock that moves only when told to; SleepMs advances it at once.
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
