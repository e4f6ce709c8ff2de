// Serial queues as libdispatch has them: a dispatch_sync block runs on the
// calling thread, after what was queued before it, and never beside
// another block of its queue.
#include <gtest/gtest.h>

#include <macsim/dispatch.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(MacsimDispatch, ASyncBlockRunsOnTheCallingThreadAfterWhatWasQueuedBeforeIt) {
  dispatch_queue_t queue = dispatch_queue_create("test.sync", DISPATCH_QUEUE_SERIAL);
  std::mutex mutex;
  std::vector<int> order;
  std::thread::id asyncThread;
  std::thread::id syncThread;
  auto note = [&](int step) {
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(step);
  };
  dispatch_async(queue, [&] {
    asyncThread = std::this_thread::get_id();
    note(1);
  });
  dispatch_async(queue, [&] { note(2); });
  dispatch_sync(queue, [&] {
    syncThread = std::this_thread::get_id();
    note(3);
  });
  // An idle queue: at once, on this thread again.
  dispatch_sync(queue, [&] { note(4); });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(syncThread, std::this_thread::get_id());
  EXPECT_NE(asyncThread, std::this_thread::get_id());
  dispatch_release(queue);
}

TEST(MacsimDispatch, BlocksOfOneQueueNeverOverlapWhateverThreadRunsThem) {
  dispatch_queue_t queue = dispatch_queue_create("test.exclusion", DISPATCH_QUEUE_SERIAL);
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<long> ran{0};
  auto block = [&] {
    if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
    ran.fetch_add(1);
    inside.fetch_sub(1);
  };
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        if (i % 3 == 0) dispatch_async(queue, block);
        dispatch_sync(queue, block);
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  dispatch_sync(queue, [] {});  // after every block queued before it
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(ran.load(), 4 * (500 + 167));
  dispatch_release(queue);
}

TEST(MacsimDispatch, ASyncBlockMayWaitOnAnotherQueue) {
  dispatch_queue_t outer = dispatch_queue_create("test.outer", DISPATCH_QUEUE_SERIAL);
  dispatch_queue_t inner = dispatch_queue_create("test.inner", DISPATCH_QUEUE_SERIAL);
  bool ran = false;
  dispatch_sync(outer, [&] { dispatch_sync(inner, [&] { ran = true; }); });
  EXPECT_TRUE(ran);
  dispatch_release(inner);
  dispatch_release(outer);
}

}  // namespace
