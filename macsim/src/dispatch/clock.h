// The machine's clock, which every dispatch time is read from. Real time by
// default; a test may switch to a manual clock that moves only when told to.
#pragma once

#include <cstdint>

namespace macsim::clock {

// Nanoseconds; never 0, so that a time can't be mistaken for DISPATCH_TIME_NOW.
uint64_t Now();
bool IsManual();
void UseManual();
void UseReal();
// Manual clock only: moves the time forward to `when` (never back).
void SetManualNow(uint64_t when);

}  // namespace macsim::clock
