// What the Linux readers of applications, windows and trees share: the read
// budget and how long a caller waits for the AT-SPI thread.
#pragma once

#include <chrono>

#include "atspi/atspi_thread.h"

namespace system_access_linux {

// Each read of windows or of a tree ends after this long.
constexpr std::chrono::milliseconds kReadBudget{1500};

// How long a caller waits for a read due to end at `deadline`: the read
// checks the deadline before each request, so it may overrun by the
// requests under way, each bounded by the time-out. Past this the caller
// answers without the read's results.
inline atspi::Clock::time_point WaitLimit(atspi::Clock::time_point deadline) {
  return deadline + 2 * atspi::kRequestTimeout;
}

}  // namespace system_access_linux
