// What the Linux readers of applications, windows and trees share: the read
// budget and how long a caller waits for the AT-SPI thread.
#pragma once

#include <chrono>

#include "accessibility_tree_rules.h"
#include "atspi/atspi_thread.h"
#include "system_access.h"

namespace system_access_linux {

// Each read of windows or of a tree ends this long after it was asked for.
constexpr std::chrono::milliseconds kReadBudget{1500};

// A read's deadline on the readers' clock (StartReadBudget keeps it as that
// clock's count of nanoseconds).
inline atspi::Clock::time_point DeadlineOf(ReadDeadline deadline) {
  return atspi::Clock::time_point(
      std::chrono::duration_cast<atspi::Clock::duration>(std::chrono::nanoseconds(deadline.when)));
}

// When the call of a read due to end at `deadline` began: a contact made
// for it knows then whether an application's time-out came after the call
// was asked for (it waited behind that time-out: skip the application).
inline atspi::Clock::time_point CallStartOf(atspi::Clock::time_point deadline) { return deadline - kReadBudget; }

// Whether a read due to end at `deadline` has no time left to ask anything:
// less than the walks' stop margin remains. A read that waited that long for
// a worker thread or for the AT-SPI thread answers at once.
inline bool OutOfTime(atspi::Clock::time_point deadline) {
  return atspi::Clock::now() + std::chrono::nanoseconds(tree_rules::kStopMarginNanoseconds) > deadline;
}

// How long a caller waits for a read due to end at `deadline`: the read
// checks the deadline before each request, so it may overrun by the
// requests under way, each bounded by the time-out. Past this the caller
// answers without the read's results.
inline atspi::Clock::time_point WaitLimit(atspi::Clock::time_point deadline) {
  return deadline + 2 * atspi::kRequestTimeout;
}

}  // namespace system_access_linux
