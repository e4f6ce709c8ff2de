// Serial queues: a thread and a task list each, and one task at a time. As
// with libdispatch, a dispatch_sync block runs on the calling thread: the
// caller holds the queue while it runs, at once when the queue is idle,
// else once the tasks before it have run. The machine counts the tasks
// queued or running on every queue, so a test can wait until all are idle.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "macsim/dispatch.h"

struct dispatch_queue_s {
  explicit dispatch_queue_s(std::string label);

  void Enqueue(dispatch_block_t block);
  // Runs `block` on this thread while it holds the queue (dispatch_sync).
  void RunHolding(const dispatch_block_t& block);
  // Whether this thread runs a block of this queue now: its own thread, or
  // a caller inside dispatch_sync.
  bool IsCurrent() const;
  void Retain() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release();

  const std::string label;

 private:
  ~dispatch_queue_s() = default;
  void Run();

  std::atomic<long> refs_{1};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<dispatch_block_t> tasks_;
  bool running_ = false;  // a task, or a caller's sync block, holds the queue
  bool closing_ = false;
  bool detached_ = false;
  std::thread thread_;
  std::thread::id threadId_;
};

namespace macsim::dispatch {

// Blocks until no task is queued or running on any queue.
void WaitUntilIdle();
long LiveQueueCount();

}  // namespace macsim::dispatch
