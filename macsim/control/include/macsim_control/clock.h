// The machine's clock and its timers.
#pragma once

#include <cstdint>
#include <vector>

namespace macsim::control {

// Real time by default. On the manual clock time moves only by Advance.
void UseManualClock();
void UseRealClock();
uint64_t Now();

// Manual clock: fires the timers due up to now + nanoseconds in time order,
// each once the queues are idle, and returns when the queues are idle again.
// Advance(0) fires what is due now.
void Advance(uint64_t nanoseconds);
void WaitUntilIdle();

constexpr int64_t kNever = -1;

// One dispatch_source_set_timer call.
struct TimerArming {
  uint64_t timer;    // which timer source, numbered from 1 in creation order
  int64_t start;     // nanoseconds after the arming; kNever for DISPATCH_TIME_FOREVER
  uint64_t interval;
  uint64_t leeway;
};

std::vector<TimerArming> TimerArmings();
void ClearTimerArmings();
// An option, off by default and after a reset: on the real clock every timer
// fires at the end of its leeway, as late as a Mac may fire it. (Off, timers
// fire on time, which a Mac does not promise.)
void SetRealClockTimersFireLate(bool late);
// The next `count` timer source creations fail (return null).
void FailNextTimerCreations(int count);
long LiveTimerCount();
long ArmedTimerCount();

}  // namespace macsim::control
