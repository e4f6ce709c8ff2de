// "TCCAccessRequest": requests answered later on the service's own thread
// (after a delay, or when a test says so; never before the request call has
// returned), at once on the caller's thread (an option no Mac offers), or
// never. The service keeps copies of the completion handlers it was given
// and counts them, so a test can see that none is left behind.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "consent/entry_points.h"
#include "reset.h"

namespace macsim::consent {
namespace {

using Clock = std::chrono::steady_clock;
using control::ConsentRequestBehavior;
using control::ConsentRequestMode;

std::atomic<long> g_liveHandlers{0};

// A copy of a completion handler that the service holds; counted while alive.
class KeptHandler {
 public:
  explicit KeptHandler(const TCCAccessRequestCompletion& handler) : handler_(handler) { g_liveHandlers.fetch_add(1); }
  KeptHandler(const KeptHandler& other) : handler_(other.handler_) { g_liveHandlers.fetch_add(1); }
  KeptHandler(KeptHandler&& other) noexcept : handler_(std::move(other.handler_)) { g_liveHandlers.fetch_add(1); }
  KeptHandler& operator=(const KeptHandler&) = delete;
  KeptHandler& operator=(KeptHandler&& other) noexcept {
    handler_ = std::move(other.handler_);
    return *this;
  }
  ~KeptHandler() { g_liveHandlers.fetch_sub(1); }

  void Run(bool granted) const {
    if (handler_) handler_(granted);
  }

 private:
  TCCAccessRequestCompletion handler_;
};

struct PendingRequest {
  uint64_t id;
  bool held;     // false: waiting for its delay
  bool granted;  // what a delayed request answers
  KeptHandler handler;
  bool callReturned = false;  // the request call has returned to its caller
};

struct Requests {
  std::mutex mutex;
  ConsentRequestBehavior behavior;
  std::map<std::string, long> counts;
  std::deque<PendingRequest> pending;  // in request order
  uint64_t nextId = 1;
};

Requests& TheRequests() {
  static Requests* requests = new Requests();  // never destroyed: held handlers may outlive every test
  return *requests;
}

// The service's own thread: runs delayed answers when due and the answers
// and drops a test asks for, one at a time, never under a lock of ours.
class ServiceThread {
 public:
  static ServiceThread& Get() {
    static ServiceThread* thread = new ServiceThread();  // never destroyed; the thread runs until exit
    return *thread;
  }

  void Post(Clock::time_point due, std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.emplace(due, std::move(job));
      if (!started_) {
        started_ = true;
        std::thread thread([this] { Run(); });
        id_ = thread.get_id();
        thread.detach();
      }
    }
    wake_.notify_one();
  }

  // Runs `job` on the service's thread and returns when it has run.
  void RunAndWait(const std::function<void()>& job) {
    if (IsCurrent()) {
      job();
      return;
    }
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false;
    Post(Clock::now(), [&] {
      job();
      std::lock_guard<std::mutex> lock(doneMutex);
      done = true;
      doneWake.notify_one();  // under the lock: the waiter's locals go as soon as it sees `done`
    });
    std::unique_lock<std::mutex> lock(doneMutex);
    doneWake.wait(lock, [&] { return done; });
  }

 private:
  bool IsCurrent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_ && id_ == std::this_thread::get_id();
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (jobs_.empty()) {
        wake_.wait(lock);
        continue;
      }
      auto first = jobs_.begin();
      if (first->first > Clock::now()) {
        wake_.wait_until(lock, first->first);
        continue;
      }
      std::function<void()> job = std::move(first->second);
      jobs_.erase(first);
      lock.unlock();
      job();
      job = nullptr;
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<Clock::time_point, std::function<void()>> jobs_;  // equal times keep posting order
  bool started_ = false;
  std::thread::id id_;
};

// Takes the oldest `count` held requests (all when negative) out of the pending list.
std::vector<PendingRequest> TakeHeld(long count) {
  Requests& requests = TheRequests();
  std::vector<PendingRequest> taken;
  std::lock_guard<std::mutex> lock(requests.mutex);
  for (auto it = requests.pending.begin(); it != requests.pending.end() && (count < 0 || long(taken.size()) < count);) {
    if (!it->held) {
      ++it;
      continue;
    }
    taken.push_back(std::move(*it));
    it = requests.pending.erase(it);
  }
  return taken;
}

void AnswerDelayed(uint64_t id) {
  std::vector<PendingRequest> taken;  // at most one; dropped after it ran, outside the lock
  {
    Requests& requests = TheRequests();
    std::lock_guard<std::mutex> lock(requests.mutex);
    for (auto it = requests.pending.begin(); it != requests.pending.end(); ++it) {
      if (it->id == id) {
        if (!it->callReturned) {
          // Never before the request call has returned: look again shortly.
          ServiceThread::Get().Post(Clock::now() + std::chrono::milliseconds(1), [id] { AnswerDelayed(id); });
          return;
        }
        taken.push_back(std::move(*it));
        requests.pending.erase(it);
        break;
      }
    }
  }
  for (const PendingRequest& request : taken) request.handler.Run(request.granted);
}

const bool g_registered = macsim::RegisterReset([] {
  std::deque<PendingRequest> dropped;  // dropped outside the lock: a handler's owner may call back in
  Requests& requests = TheRequests();
  {
    std::lock_guard<std::mutex> lock(requests.mutex);
    requests.behavior = ConsentRequestBehavior();
    requests.counts.clear();
    dropped.swap(requests.pending);
  }
});

}  // namespace

void AccessRequest(CFStringRef service, CFDictionaryRef, const TCCAccessRequestCompletion& completion) {
  Requests& requests = TheRequests();
  ConsentRequestBehavior behavior;
  uint64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(requests.mutex);
    ++requests.counts[ServiceName(service)];
    behavior = requests.behavior;
    id = requests.nextId++;
    if (behavior.mode == ConsentRequestMode::kHeld || behavior.mode == ConsentRequestMode::kDelayed) {
      // Copied and moved along the way, as a service copies a block it keeps.
      KeptHandler kept(completion);
      KeptHandler passed = kept;
      requests.pending.push_back(
          PendingRequest{id, behavior.mode == ConsentRequestMode::kHeld, behavior.granted, std::move(passed)});
    }
  }
  switch (behavior.mode) {
    case ConsentRequestMode::kAtOnce:
      if (completion) completion(behavior.granted);
      break;
    case ConsentRequestMode::kDelayed:
      ServiceThread::Get().Post(Clock::now() + std::chrono::milliseconds(behavior.delayMilliseconds),
                                [id] { AnswerDelayed(id); });
      break;
    case ConsentRequestMode::kHeld:
      break;
    case ConsentRequestMode::kNever: {
      KeptHandler dropped(completion);
      break;
    }
  }
  std::lock_guard<std::mutex> lock(requests.mutex);
  for (PendingRequest& request : requests.pending) {
    if (request.id == id) request.callReturned = true;
  }
}

}  // namespace macsim::consent

namespace macsim::control {

void SetConsentRequestBehavior(const ConsentRequestBehavior& behavior) {
  consent::Requests& requests = consent::TheRequests();
  std::lock_guard<std::mutex> lock(requests.mutex);
  requests.behavior = behavior;
}

long ConsentRequestCount(const std::string& service) {
  consent::Requests& requests = consent::TheRequests();
  std::lock_guard<std::mutex> lock(requests.mutex);
  auto count = requests.counts.find(service);
  return count == requests.counts.end() ? 0 : count->second;
}

long PendingConsentRequestCount() {
  consent::Requests& requests = consent::TheRequests();
  std::lock_guard<std::mutex> lock(requests.mutex);
  return static_cast<long>(requests.pending.size());
}

long LiveConsentHandlerCount() { return consent::g_liveHandlers.load(); }

long AnswerHeldConsentRequests(bool granted, long count) {
  long answered = 0;
  consent::ServiceThread::Get().RunAndWait([&] {
    std::vector<consent::PendingRequest> taken = consent::TakeHeld(count);
    answered = static_cast<long>(taken.size());
    for (const consent::PendingRequest& request : taken) request.handler.Run(granted);
  });
  return answered;
}

long DropHeldConsentRequests(long count) {
  long dropped = 0;
  consent::ServiceThread::Get().RunAndWait([&] { dropped = static_cast<long>(consent::TakeHeld(count).size()); });
  return dropped;
}

}  // namespace macsim::control
