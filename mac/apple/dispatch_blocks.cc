// libdispatch's block-taking calls for C++ callables. Built with blocks on;
// each block shares ownership of its callable, so however often dispatch
// copies the block, the callable is destroyed once, with the last copy.
#include <apple/dispatch_callables.h>

#include <memory>
#include <utility>

namespace {

using Callable = std::shared_ptr<const std::function<void()>>;

Callable Share(std::function<void()> callable) {
  return std::make_shared<const std::function<void()>>(std::move(callable));
}

}  // namespace

void dispatch_sync(dispatch_queue_t queue, std::function<void()> block) {
  // dispatch_sync returns only after the block has run, so the block may
  // refer to the callable where it is.
  const std::function<void()>* callable = &block;
  dispatch_block_t run = ^{
    (*callable)();
  };
  dispatch_sync(queue, run);
}

void dispatch_async(dispatch_queue_t queue, std::function<void()> block) {
  const Callable callable = Share(std::move(block));
  dispatch_block_t run = ^{
    (*callable)();
  };
  dispatch_async(queue, run);  // copies the block, and releases it after the run
}

void dispatch_source_set_event_handler(dispatch_source_t source, std::function<void()> handler) {
  if (!handler) {
    dispatch_source_set_event_handler(source, static_cast<dispatch_block_t>(nullptr));
    return;
  }
  const Callable callable = Share(std::move(handler));
  dispatch_block_t run = ^{
    (*callable)();
  };
  dispatch_source_set_event_handler(source, run);  // the source keeps a copy until it is replaced
}
