// libdispatch's block-taking calls with C++ callables, as the system's
// sources make them. Each callable becomes a block (dispatch_blocks.cc) that
// shares ownership of it; dispatch copies and releases that block as it does
// any other, and the callable goes with the last copy. A null handler
// (nullptr) still reaches libdispatch's own call and clears the handler.
#pragma once

#include <dispatch/dispatch.h>

#include <functional>

// Runs the callable on the queue and returns when it has finished.
void dispatch_sync(dispatch_queue_t queue, std::function<void()> block);
void dispatch_async(dispatch_queue_t queue, std::function<void()> block);
// An empty callable clears the handler, as a NULL block does.
void dispatch_source_set_event_handler(dispatch_source_t source, std::function<void()> handler);
