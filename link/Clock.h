#pragma once

#include <cstdint>

// Time as the link and the read-out see it: a monotonic millisecond count and a pause.
// Tests install a virtual clock (tests/support/VirtualClock.h) so that time-outs and pauses
// cost no wall time.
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
