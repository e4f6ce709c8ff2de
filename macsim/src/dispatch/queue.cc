#include "queue.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace macsim::dispatch {
namespace {

// Never destroyed: queue threads may still finish tasks while the process exits.
struct Idle {
  std::mutex mutex;
  std::condition_variable changed;
  long busyTasks = 0;
};

Idle& IdleState() {
  static Idle* idle = new Idle();
  return *idle;
}
std::atomic<long> g_liveQueues{0};

void TaskQueued() {
  Idle& idle = IdleState();
  std::lock_guard<std::mutex> lock(idle.mutex);
  ++idle.busyTasks;
}

void TaskFinished() {
  Idle& idle = IdleState();
  std::lock_guard<std::mutex> lock(idle.mutex);
  if (--idle.busyTasks == 0) idle.changed.notify_all();
}

}  // namespace

void WaitUntilIdle() {
  Idle& idle = IdleState();
  std::unique_lock<std::mutex> lock(idle.mutex);
  idle.changed.wait(lock, [&idle] { return idle.busyTasks == 0; });
}

long LiveQueueCount() { return g_liveQueues.load(); }

}  // namespace macsim::dispatch

namespace {

// The queues whose sync blocks this thread is running, innermost last.
thread_local std::vector<const dispatch_queue_s*> t_held;

}  // namespace

bool dispatch_queue_s::IsCurrent() const {
  if (std::this_thread::get_id() == threadId_) return true;
  for (const dispatch_queue_s* held : t_held) {
    if (held == this) return true;
  }
  return false;
}

void dispatch_queue_s::RunHolding(const dispatch_block_t& block) {
  macsim::dispatch::TaskQueued();
  std::unique_lock<std::mutex> lock(mutex_);
  if (running_ || !tasks_.empty()) {
    // Behind the tasks already queued: the queue's thread hands the queue
    // over when it reaches this one, and waits until it is given back.
    // Shared with the queue's thread, which may still be waking from it
    // after this caller has gone.
    struct Handover {
      bool reached = false;
      bool returned = false;
      std::condition_variable changed;
    };
    auto handover = std::make_shared<Handover>();
    macsim::dispatch::TaskQueued();  // the hand-over is a task of the queue's own
    tasks_.push_back([this, handover] {
      std::unique_lock<std::mutex> held(mutex_);
      handover->reached = true;
      handover->changed.notify_all();
      handover->changed.wait(held, [&handover] { return handover->returned; });
    });
    wake_.notify_one();
    handover->changed.wait(lock, [&handover] { return handover->reached; });
    lock.unlock();
    t_held.push_back(this);
    block();
    t_held.pop_back();
    lock.lock();
    handover->returned = true;
    handover->changed.notify_all();
    lock.unlock();
    macsim::dispatch::TaskFinished();
    return;
  }
  running_ = true;
  lock.unlock();
  t_held.push_back(this);
  block();
  t_held.pop_back();
  lock.lock();
  running_ = false;
  lock.unlock();
  wake_.notify_one();
  macsim::dispatch::TaskFinished();
}

dispatch_queue_s::dispatch_queue_s(std::string label) : label(std::move(label)) {
  macsim::dispatch::g_liveQueues.fetch_add(1);
  thread_ = std::thread([this] { Run(); });
  threadId_ = thread_.get_id();
}

void dispatch_queue_s::Enqueue(dispatch_block_t block) {
  macsim::dispatch::TaskQueued();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(block));
  }
  wake_.notify_one();
}

void dispatch_queue_s::Release() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // The last release may come from a block running on the queue itself; the
  // thread then finishes on its own and frees the queue.
  const bool fromQueue = IsCurrent();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    detached_ = fromQueue;
  }
  wake_.notify_one();
  if (fromQueue) {
    thread_.detach();
    return;
  }
  thread_.join();
  macsim::dispatch::g_liveQueues.fetch_sub(1);
  delete this;
}

void dispatch_queue_s::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Not while a caller's sync block holds the queue.
    wake_.wait(lock, [this] { return !running_ && (closing_ || !tasks_.empty()); });
    if (tasks_.empty()) break;  // closing, and everything queued has run
    dispatch_block_t task = std::move(tasks_.front());
    tasks_.pop_front();
    running_ = true;
    lock.unlock();
    task();
    task = nullptr;  // whatever the block held goes before the task counts as done
    lock.lock();
    running_ = false;
    lock.unlock();
    macsim::dispatch::TaskFinished();
    lock.lock();
  }
  const bool detached = detached_;
  lock.unlock();
  if (detached) {
    macsim::dispatch::g_liveQueues.fetch_sub(1);
    delete this;
  }
}
