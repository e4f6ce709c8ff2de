// The Linux monitor's lifecycle against a real audio server, for the thread
// sanitizer: starts, stops and teardown while the stream's thread reads and
// calls back. Runs where PULSE_SERVER names a server (scripts/sanitizers.sh
// runs it inside the private desktop session); skips elsewhere.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "audio_monitor.h"

namespace {

constexpr auto kLimit = std::chrono::seconds(20);

class LinuxLiveMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* server = std::getenv("PULSE_SERVER");
    if (server == nullptr || server[0] == '\0' || !CreateAudioMonitor()->IsSupported()) {
      GTEST_SKIP() << "no audio server: run inside scripts/desktop-session.sh";
    }
  }
};

// Counts deliveries and lets a test wait for the next one.
struct Deliveries {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;

  std::function<void(std::vector<ProcessAudioActivity>)> Callback() {
    return [this](std::vector<ProcessAudioActivity>) {
      std::lock_guard<std::mutex> lock(mutex);
      ++count;
      changed.notify_all();
    };
  }
  bool WaitFor(int atLeast) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kLimit, [&] { return count >= atLeast; });
  }
};

TEST_F(LinuxLiveMonitorTest, StartsStopsAndRestartsWithAFirstListEachTime) {
  const std::unique_ptr<AudioMonitor> monitor = CreateAudioMonitor();
  for (int round = 1; round <= 10; ++round) {
    Deliveries deliveries;
    ASSERT_TRUE(monitor->Start(deliveries.Callback())) << round;
    EXPECT_FALSE(monitor->Start([](std::vector<ProcessAudioActivity>) {})) << "already started";
    EXPECT_TRUE(deliveries.WaitFor(1)) << round;
    monitor->Stop();
    const int stopped = deliveries.count;
    monitor->Stop();  // a second stop is harmless
    EXPECT_EQ(deliveries.count, stopped) << "nothing after Stop";
  }
}

TEST_F(LinuxLiveMonitorTest, StopRightAfterStartAndTeardownWhileRunning) {
  for (int round = 0; round < 10; ++round) {
    std::unique_ptr<AudioMonitor> monitor = CreateAudioMonitor();
    Deliveries deliveries;
    ASSERT_TRUE(monitor->Start(deliveries.Callback()));
    if (round % 2 == 0) monitor->Stop();
    monitor.reset();  // the destructor stops a running stream
  }
}

TEST_F(LinuxLiveMonitorTest, SnapshotsFromOtherThreadsWhileStreaming) {
  const std::unique_ptr<AudioMonitor> monitor = CreateAudioMonitor();
  Deliveries deliveries;
  ASSERT_TRUE(monitor->Start(deliveries.Callback()));
  std::atomic<int> supported{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      for (int j = 0; j < 5; ++j) {
        monitor->GetSnapshot();
        if (monitor->IsSupported()) ++supported;
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(supported.load(), 20);
  EXPECT_TRUE(deliveries.WaitFor(1));
  monitor->Stop();
}

}  // namespace
