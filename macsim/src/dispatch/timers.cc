/*
 * Keeps all timer sources in one list under one lock and queues each handler on its source's queue
 * when the due time comes. On the real clock a detached thread sleeps until the earliest due time;
 * on the manual clock it stands by and Advance does the firing. Both choose with EarliestDueLocked
 * and fire with FireLocked. Each arming gets a generation number, by which a queued firing can
 * tell that it has been overtaken. Functions named Locked need the caller to hold the service
 * lock.
 */
#include "timers.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

#include "clock.h"
#include "macsim_control/clock.h"
#include "misuse.h"
#include "queue.h"
#include "bounded_log.h"
#include "reset.h"

namespace macsim::dispatch {
namespace {

// One lock for every timer: arming, firing and bookkeeping are short. Never
// destroyed: the real-clock thread waits on it until the process ends.
struct TimerService {
  std::mutex mutex;
  std::condition_variable changed;
  // Holds no references: ReleaseTimer takes a source out before deleting it.
  std::vector<dispatch_source_t> timers;  // every live timer source
  std::vector<control::TimerArming> armings;
  uint64_t nextId = 1;
  int failCreations = 0;
  bool threadStarted = false;
  bool fireLate = false;  // real clock: each firing at the end of its leeway
};

TimerService& Service() {
  static TimerService* service = new TimerService();
  return *service;
}


// How late a firing due at `due` comes: on the real clock with late firing
// on, as late as its leeway allows, as a busy Mac may be.
uint64_t LateDueLocked(uint64_t due, uint64_t leeway) {
  if (!Service().fireLate || clock::IsManual() || due == DISPATCH_TIME_FOREVER) return due;
  // Due 100 with leeway 30 gives 130; a leeway too big to add stops just below
  // DISPATCH_TIME_FOREVER, so the timer still counts as armed.
  return leeway >= DISPATCH_TIME_FOREVER - due ? DISPATCH_TIME_FOREVER - 1 : due + leeway;
}

// Tells whether the timer has a firing ahead, not whether its time has come; callers compare
// nextDue themselves.
bool Due(const dispatch_source_t source) {
  return !source->cancelled && source->suspendCount == 0 && source->nextDue != DISPATCH_TIME_FOREVER;
}

dispatch_source_t EarliestDueLocked() {
  dispatch_source_t earliest = nullptr;
  for (dispatch_source_t source : Service().timers) {
    if (!Due(source)) continue;
    // Ties go to the lower id, the source created first, so the firing order is fixed.
    if (earliest == nullptr || source->nextDue < earliest->nextDue ||
        (source->nextDue == earliest->nextDue && source->id < earliest->id)) {
      earliest = source;
    }
  }
  return earliest;
}

// Queues one run of the handler for the current arming, unless one is queued
// already (a timer's firings coalesce, as libdispatch's do), and moves the
// timer to its next due time.
void FireLocked(dispatch_source_t source, uint64_t now) {
  if (source->queuedGeneration != source->generation) {
    source->queuedGeneration = source->generation;
    const uint64_t generation = source->generation;
    // The queued block holds its own reference, so the source outlives it even if the owner lets
    // go.
    source->refs.fetch_add(1);
    source->queue->Enqueue([source, generation] {
      dispatch_block_t handler;
      {
        std::lock_guard<std::mutex> lock(Service().mutex);
        // Cleared before the handler runs, so a firing that comes due meanwhile is queued again. A
        // newer arming may have put its own mark here, which must stay.
        if (source->queuedGeneration == generation) source->queuedGeneration = ~0ull;
        // A cancel or re-arm since queueing makes this firing void. The handler is copied so that
        // it can run without the lock and call back into these functions.
        if (!source->cancelled && source->generation == generation) handler = source->handler;
      }
      if (handler) handler();
      handler = nullptr;
      ReleaseTimer(source);
    });
  }
  if (source->interval == DISPATCH_TIME_FOREVER) {
    source->nextDue = DISPATCH_TIME_FOREVER;
  } else {
    // Due 100 with interval 50 and now 130 gives 150; with now 400 it gives 401, so missed ticks
    // are skipped rather than replayed. The now + 1 also keeps an interval of 0 moving forward.
    source->nextDue = LateDueLocked(std::max(source->nextDue + source->interval, now + 1), source->leeway);
  }
}

void RealClockLoop() {
  std::unique_lock<std::mutex> lock(Service().mutex);
  for (;;) {
    if (clock::IsManual()) {
      Service().changed.wait(lock);
      continue;
    }
    dispatch_source_t earliest = EarliestDueLocked();
    if (earliest == nullptr) {
      Service().changed.wait(lock);
      continue;
    }
    const uint64_t now = clock::Now();
    if (earliest->nextDue > now) {
      // Gives up the lock while asleep. Each wake starts the loop over, because an earlier timer
      // may have been armed or this one cancelled.
      Service().changed.wait_for(lock, std::chrono::nanoseconds(earliest->nextDue - now));
      continue;
    }
    FireLocked(earliest, now);
  }
}

void WakeServiceLocked() {
  if (!Service().threadStarted) {
    // Set under the lock, so only one thread is ever started.
    Service().threadStarted = true;
    std::thread(RealClockLoop).detach();
  }
  Service().changed.notify_all();
}

// Registered during static initialisation. A reset clears the log and the test settings but leaves
// live timers to their owners.
const bool g_registered = RegisterReset([] {
  std::lock_guard<std::mutex> lock(Service().mutex);
  Service().armings.clear();
  Service().failCreations = 0;
  Service().fireLate = false;
});

}  // namespace

dispatch_source_t CreateTimer(dispatch_queue_t queue) {
  std::lock_guard<std::mutex> lock(Service().mutex);
  if (Service().failCreations > 0) {
    --Service().failCreations;
    return nullptr;
  }
  auto* source = new dispatch_source_s(Service().nextId++, queue);
  Service().timers.push_back(source);
  return source;
}

void SetHandler(dispatch_source_t source, dispatch_block_t handler) {
  dispatch_block_t previous;
  {
    std::lock_guard<std::mutex> lock(Service().mutex);
    previous = std::move(source->handler);
    source->handler = std::move(handler);
  }
  // The old handler is destroyed outside the lock: it may hold anything.
}

void Arm(dispatch_source_t source, dispatch_time_t start, uint64_t interval, uint64_t leeway) {
  std::lock_guard<std::mutex> lock(Service().mutex);
  if (source->cancelled) return;
  const uint64_t now = clock::Now();
  AppendToLog(Service().armings,
              control::TimerArming{source->id,
                                   start == DISPATCH_TIME_FOREVER ? control::kNever
                                                                  : static_cast<int64_t>(start) - static_cast<int64_t>(now),
                                   interval, leeway});
  // Makes a firing still queued from the previous arming fail its generation check.
  ++source->generation;
  source->interval = interval;
  source->leeway = leeway;
  source->nextDue = LateDueLocked(start, leeway);
  WakeServiceLocked();
}

void Suspend(dispatch_source_t source) {
  std::lock_guard<std::mutex> lock(Service().mutex);
  ++source->suspendCount;
}

void Resume(dispatch_source_t source) {
  std::lock_guard<std::mutex> lock(Service().mutex);
  if (source->suspendCount == 0) AbortOnMisuse("dispatch_resume of a source that is not suspended (over-resume)");
  --source->suspendCount;
  WakeServiceLocked();
}

// Final, since Arm ignores a cancelled source. A handler already copied out for running still
// runs; this doesn't wait for it.
void Cancel(dispatch_source_t source) {
  std::lock_guard<std::mutex> lock(Service().mutex);
  source->cancelled = true;
  ++source->generation;
  source->nextDue = DISPATCH_TIME_FOREVER;
}

void RetainTimer(dispatch_source_t source) { source->refs.fetch_add(1); }

void ReleaseTimer(dispatch_source_t source) {
  if (source->refs.fetch_sub(1) != 1) return;
  dispatch_block_t handler;
  {
    std::lock_guard<std::mutex> lock(Service().mutex);
    if (source->suspendCount > 0) {
      AbortOnMisuse("last release of a suspended or never-resumed dispatch source");
    }
    Service().timers.erase(std::remove(Service().timers.begin(), Service().timers.end(), source), Service().timers.end());
    handler = std::move(source->handler);
  }
  // Destroyed without the lock, as its captures may release another timer, which takes the same
  // lock.
  handler = nullptr;
  // Must also come after unlocking: the last release of a queue can join its thread, whose
  // remaining firings need the service lock.
  source->queue->Release();
  delete source;
}

// From 1000 with delta 100, a timer due at 1030 with interval 50 fires at 1030 and 1080, and the
// clock ends at 1100. Don't call this from a block on a queue: that block counts as busy, so the
// wait would never end.
void Advance(uint64_t delta) {
  const uint64_t target = clock::Now() + delta;
  for (;;) {
    // Waits before taking the lock, which running handlers need, and lets them re-arm timers
    // before the next one is chosen.
    WaitUntilIdle();
    std::lock_guard<std::mutex> lock(Service().mutex);
    dispatch_source_t earliest = EarliestDueLocked();
    if (earliest == nullptr || earliest->nextDue > target) break;
    clock::SetManualNow(earliest->nextDue);
    FireLocked(earliest, earliest->nextDue);
  }
  clock::SetManualNow(target);
  WaitUntilIdle();
}

}  // namespace macsim::dispatch

dispatch_source_s::dispatch_source_s(uint64_t id, dispatch_queue_t queue) : id(id), queue(queue) {
  queue->Retain();
}

namespace macsim::control {

std::vector<TimerArming> TimerArmings() {
  std::lock_guard<std::mutex> lock(dispatch::Service().mutex);
  return dispatch::Service().armings;
}

void ClearTimerArmings() {
  std::lock_guard<std::mutex> lock(dispatch::Service().mutex);
  dispatch::Service().armings.clear();
}

void SetRealClockTimersFireLate(bool late) {
  std::lock_guard<std::mutex> lock(dispatch::Service().mutex);
  dispatch::Service().fireLate = late;
}

void FailNextTimerCreations(int count) {
  std::lock_guard<std::mutex> lock(dispatch::Service().mutex);
  dispatch::Service().failCreations = count;
}

long LiveTimerCount() {
  std::lock_guard<std::mutex> lock(dispatch::Service().mutex);
  return static_cast<long>(dispatch::Service().timers.size());
}

// Leaves out suspended and cancelled timers and one-shots that have fired.
long ArmedTimerCount() {
  std::lock_guard<std::mutex> lock(dispatch::Service().mutex);
  return static_cast<long>(std::count_if(dispatch::Service().timers.begin(), dispatch::Service().timers.end(), dispatch::Due));
}

void UseManualClock() { clock::UseManual(); }
void UseRealClock() {
  clock::UseReal();
  // The service thread checks the clock mode under this lock, so the wake can't slip in between
  // its check and its wait.
  std::lock_guard<std::mutex> lock(dispatch::Service().mutex);
  dispatch::Service().changed.notify_all();
}
uint64_t Now() { return clock::Now(); }
void Advance(uint64_t nanoseconds) { dispatch::Advance(nanoseconds); }
void WaitUntilIdle() { dispatch::WaitUntilIdle(); }

}  // namespace macsim::control
