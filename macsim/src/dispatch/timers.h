// Timer sources and the service that fires them: a thread on the real clock,
// the test's calls to advance on the manual clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "macsim/dispatch.h"

struct dispatch_source_s {
  dispatch_source_s(uint64_t id, dispatch_queue_t queue);

  const uint64_t id;
  const dispatch_queue_t queue;  // retained

  // Guarded by the timer service's lock.
  dispatch_block_t handler;
  // A new source is inactive, which counts as one suspension; each resume
  // takes one away. libdispatch crashes on a resume below zero and on the
  // last release of a source still suspended, and so does this one.
  int suspendCount = 1;
  bool cancelled = false;
  uint64_t interval = DISPATCH_TIME_FOREVER;
  uint64_t leeway = 0;
  uint64_t nextDue = DISPATCH_TIME_FOREVER;
  uint64_t generation = 0;                 // raised by every arming and by cancel
  uint64_t queuedGeneration = ~0ull;       // the arming a queued firing belongs to

  std::atomic<long> refs{1};
};

namespace macsim::dispatch {

dispatch_source_t CreateTimer(dispatch_queue_t queue);
void SetHandler(dispatch_source_t source, dispatch_block_t handler);
void Arm(dispatch_source_t source, dispatch_time_t start, uint64_t interval, uint64_t leeway);
void Suspend(dispatch_source_t source);
void Resume(dispatch_source_t source);
void Cancel(dispatch_source_t source);
void RetainTimer(dispatch_source_t source);
void ReleaseTimer(dispatch_source_t source);

// Manual clock: fires every timer due up to now + delta in time order, each
// after the queues have gone idle, then sets the clock to now + delta.
void Advance(uint64_t delta);

}  // namespace macsim::dispatch
