// libatspi is process-wide, not thread-safe, and ends the process when it is
// used after its initialisation failed. So every use of it goes through this
// one thread, started on first use and kept for the life of the process: it
// initialises the library once, remembers whether that worked, and runs the
// tasks handed to it one after another, serving the library's own D-Bus
// traffic on a main loop of its own in between.
#pragma once

#include <chrono>
#include <functional>

namespace atspi {

using Clock = std::chrono::steady_clock;

// Every request to an application gives up after this long: one application
// that stops answering costs a read this much, once.
constexpr std::chrono::milliseconds kRequestTimeout{250};

enum class TaskOutcome {
  kDone,         // the task ran to its end
  kUnavailable,  // no accessibility bus (or the library could not start): the task did not run
  kLate,         // not finished by the wait limit; it may still run, so its results are not to be read
};

// Runs `task` on the AT-SPI thread and waits for it until `waitLimit` at
// most. A task keeps its results in data it shares with the caller (a
// shared_ptr it captures); the caller reads them only after kDone. Tasks run
// one at a time in the order given, so a task may start long after it was
// handed over (or after its caller stopped waiting): a read's task tests its
// own deadline first, and asks nothing once it has passed. Callable from any
// thread but the AT-SPI thread itself.
TaskOutcome RunTask(std::function<void()> task, Clock::time_point waitLimit);

// Whether the accessibility bus could be reached when the library started
// (it starts on the first call of either function, and only once).
bool IsAvailable();

}  // namespace atspi
