// Stand-in for the SDK's libdispatch when the Apple block adaptors are built
// off a Mac: the block-taking calls they make, declared from the documented
// C interface (as C++ sees it: dispatch objects are plain struct pointers).
// The test that builds the adaptors defines these functions as fakes.
#pragma once

typedef struct dispatch_queue_s* dispatch_queue_t;
typedef struct dispatch_source_s* dispatch_source_t;
typedef void (^dispatch_block_t)(void);

extern "C" {

void dispatch_sync(dispatch_queue_t queue, dispatch_block_t block);
void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);
void dispatch_source_set_event_handler(dispatch_source_t source, dispatch_block_t handler);

}  // extern "C"
