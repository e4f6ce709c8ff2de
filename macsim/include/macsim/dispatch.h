// libdispatch, as far as the system uses it: serial queues, synchronous and
// asynchronous submission, and timer sources. Blocks are C++ callables.
#pragma once

#include <cstdint>
#include <functional>

typedef struct dispatch_queue_s* dispatch_queue_t;
typedef struct dispatch_queue_attr_s* dispatch_queue_attr_t;
typedef struct dispatch_source_s* dispatch_source_t;
typedef const struct dispatch_source_type_s* dispatch_source_type_t;
typedef uint64_t dispatch_time_t;
typedef std::function<void()> dispatch_block_t;

#define DISPATCH_QUEUE_SERIAL nullptr
#define DISPATCH_TIME_NOW (0ull)
#define DISPATCH_TIME_FOREVER (~0ull)
#define NSEC_PER_MSEC 1000000ull
#define NSEC_PER_SEC 1000000000ull

extern const struct dispatch_source_type_s _dispatch_source_type_timer;
#define DISPATCH_SOURCE_TYPE_TIMER (&_dispatch_source_type_timer)

// A serial queue: one block at a time, in submission order.
dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr);
// Runs the block on the queue after everything queued before it; returns
// when it has finished. Calling it from the queue itself deadlocks.
void dispatch_sync(dispatch_queue_t queue, dispatch_block_t block);
void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);

// `when` plus `delta` nanoseconds; DISPATCH_TIME_NOW means the current time
// of the machine's clock.
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta);

// A new, suspended source; null on failure.
dispatch_source_t dispatch_source_create(dispatch_source_type_t type,
                                         uintptr_t handle,
                                         uintptr_t mask,
                                         dispatch_queue_t queue);
// An empty callable (nullptr) removes and destroys the handler.
void dispatch_source_set_event_handler(dispatch_source_t source, dispatch_block_t handler);
// Replaces the previous setting and drops any firing of it not yet handled.
// An interval of DISPATCH_TIME_FOREVER makes the timer fire once.
void dispatch_source_set_timer(dispatch_source_t source,
                               dispatch_time_t start,
                               uint64_t interval,
                               uint64_t leeway);
void dispatch_resume(dispatch_source_t source);
void dispatch_suspend(dispatch_source_t source);
// After it returns the handler is not started again; a running one finishes.
void dispatch_source_cancel(dispatch_source_t source);

void dispatch_retain(dispatch_queue_t object);
void dispatch_retain(dispatch_source_t object);
void dispatch_release(dispatch_queue_t object);
void dispatch_release(dispatch_source_t object);
