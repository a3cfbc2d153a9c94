/*
 * Hands out the process-wide clock through one pointer, which starts at a steady_clock
 * implementation and is never null, because a null passed to the setter puts that implementation
 * back.
 */
#include "Clock.h"

#include <chrono>
#include <thread>

namespace {

class SystemClock : public Clock {
 public:
  uint64_t NowMs() override {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

SystemClock g_systemClock;
Clock* g_clock = &g_systemClock;

}  // namespace

Clock& GetClock() { return *g_clock; }

void SetClock(Clock* clock) { g_clock = clock ? clock : &g_systemClock; }
