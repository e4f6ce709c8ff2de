// Serial queues: a thread and a task list each. The machine counts the tasks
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
  bool IsCurrent() const { return std::this_thread::get_id() == threadId_; }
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
