// Stand-in for the SDK's libdispatch when the Apple side is compiled off a
// Mac, declared from the documented C interface as C++ sees it: blocks are
// blocks, and every dispatch type derives from dispatch_object_s, so one
// dispatch_retain and dispatch_release take them all. The block adaptors'
// test defines the block-taking calls as fakes.
#pragma once

#include <cstdint>

struct dispatch_object_s {};
typedef dispatch_object_s* dispatch_object_t;
struct dispatch_queue_s : dispatch_object_s {};
typedef dispatch_queue_s* dispatch_queue_t;
struct dispatch_queue_attr_s : dispatch_object_s {};
typedef dispatch_queue_attr_s* dispatch_queue_attr_t;
struct dispatch_source_s : dispatch_object_s {};
typedef dispatch_source_s* dispatch_source_t;
typedef const struct dispatch_source_type_s* dispatch_source_type_t;
typedef uint64_t dispatch_time_t;
typedef void (^dispatch_block_t)(void);

#define DISPATCH_QUEUE_SERIAL nullptr
#define DISPATCH_TIME_NOW (0ull)
#define DISPATCH_TIME_FOREVER (~0ull)
#define NSEC_PER_MSEC 1000000ull
#define NSEC_PER_SEC 1000000000ull

extern "C" {

extern const struct dispatch_source_type_s _dispatch_source_type_timer;
#define DISPATCH_SOURCE_TYPE_TIMER (&_dispatch_source_type_timer)

dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr);
void dispatch_sync(dispatch_queue_t queue, dispatch_block_t block);
void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta);
dispatch_source_t dispatch_source_create(dispatch_source_type_t type, uintptr_t handle, uintptr_t mask,
                                         dispatch_queue_t queue);
void dispatch_source_set_event_handler(dispatch_source_t source, dispatch_block_t handler);
void dispatch_source_set_timer(dispatch_source_t source, dispatch_time_t start, uint64_t interval, uint64_t leeway);
void dispatch_resume(dispatch_object_t object);
void dispatch_suspend(dispatch_object_t object);
void dispatch_source_cancel(dispatch_source_t source);
void dispatch_retain(dispatch_object_t object);
void dispatch_release(dispatch_object_t object);

}  // extern "C"
