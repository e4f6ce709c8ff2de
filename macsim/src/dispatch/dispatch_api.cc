// The libdispatch entry points of the simulated machine.
#include <cstdio>
#include <cstdlib>

#include "clock.h"
#include "queue.h"
#include "timers.h"

// Maps the dispatch calls onto two parts: queue calls act on the queue object itself, and timer
// calls go to the timer service. Relative times are read from the machine's clock, so they follow
// the manual clock once a test selects it.
struct dispatch_source_type_s {
  int unused;
};
const struct dispatch_source_type_s _dispatch_source_type_timer = {0};

// The attribute is ignored, so every queue is serial. The caller owns the first reference.
dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t) {
  return new dispatch_queue_s(label == nullptr ? "" : label);
}

void dispatch_sync(dispatch_queue_t queue, dispatch_block_t block) {
  if (queue->IsCurrent()) {
    // libdispatch traps here too: the caller would wait for itself forever.
    std::fprintf(stderr, "macsim: dispatch_sync called on the current queue (%s)\n", queue->label.c_str());
    std::abort();
  }
  // On this thread, as libdispatch runs it: the queue only keeps its other
  // tasks out meanwhile.
  queue->RunHolding(block);
}

void dispatch_async(dispatch_queue_t queue, dispatch_block_t block) {
  // A queued block keeps its queue alive until it has run.
  queue->Retain();
  queue->Enqueue([queue, block = std::move(block)]() mutable {
    block();
    // Destroys the block's captures while the queue is still retained; the release below may be
    // the last one.
    block = nullptr;
    queue->Release();
  });
}

dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta) {
  if (when == DISPATCH_TIME_FOREVER) return DISPATCH_TIME_FOREVER;
  const uint64_t base = when == DISPATCH_TIME_NOW ? macsim::clock::Now() : when;
  if (delta < 0) {
    // Adding 1 before negating keeps INT64_MIN from overflowing.
    const uint64_t back = static_cast<uint64_t>(-(delta + 1)) + 1;
    // Stops at 1, as 0 would read as DISPATCH_TIME_NOW: base 100 with delta -30 gives 70, with
    // -100 gives 1.
    return back >= base ? 1 : base - back;
  }
  const uint64_t forward = static_cast<uint64_t>(delta);
  // Compares with the room left, so the sum can't wrap, and stops one short of FOREVER so that a
  // huge delay stays finite.
  return forward >= DISPATCH_TIME_FOREVER - base ? DISPATCH_TIME_FOREVER - 1 : base + forward;
}

dispatch_source_t dispatch_source_create(dispatch_source_type_t type, uintptr_t, uintptr_t, dispatch_queue_t queue) {
  if (type != DISPATCH_SOURCE_TYPE_TIMER || queue == nullptr) return nullptr;
  return macsim::dispatch::CreateTimer(queue);
}

void dispatch_source_set_event_handler(dispatch_source_t source, dispatch_block_t handler) {
  macsim::dispatch::SetHandler(source, std::move(handler));
}

void dispatch_source_set_timer(dispatch_source_t source, dispatch_time_t start, uint64_t interval, uint64_t leeway) {
  macsim::dispatch::Arm(source, start, interval, leeway);
}

void dispatch_resume(dispatch_source_t source) { macsim::dispatch::Resume(source); }
void dispatch_suspend(dispatch_source_t source) { macsim::dispatch::Suspend(source); }
void dispatch_source_cancel(dispatch_source_t source) { macsim::dispatch::Cancel(source); }

// The handle's type picks the overload: queues count their own references, timers go through the
// service.
void dispatch_retain(dispatch_queue_t object) { object->Retain(); }
void dispatch_retain(dispatch_source_t object) { macsim::dispatch::RetainTimer(object); }
void dispatch_release(dispatch_queue_t object) { object->Release(); }
void dispatch_release(dispatch_source_t object) { macsim::dispatch::ReleaseTimer(object); }
