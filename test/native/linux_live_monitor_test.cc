// The Linux monitor's lifecycle against a real audio server, for the thread
// sanitizer: starts, stops and teardown while the stream's thread reads and
// calls back. Runs where PULSE_SERVER names a server (scripts/sanitizers.sh
// runs it inside the private desktop session); skips elsewhere.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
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
  int Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return count;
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
    const int stopped = deliveries.Count();
    monitor->Stop();  // a second stop is harmless
    EXPECT_EQ(deliveries.Count(), stopped) << "nothing after Stop";
  }
}

#ifdef QP_PULSE_TEST_CLIENT
// A second stream, still running, shows that a change happened and was
// reported; the stopped one hears nothing of it.
TEST_F(LinuxLiveMonitorTest, AStoppedStreamDeliversNothingOfLaterChanges) {
  const std::unique_ptr<AudioMonitor> stopped = CreateAudioMonitor();
  const std::unique_ptr<AudioMonitor> running = CreateAudioMonitor();
  Deliveries stoppedDeliveries;
  Deliveries runningDeliveries;
  ASSERT_TRUE(stopped->Start(stoppedDeliveries.Callback()));
  ASSERT_TRUE(running->Start(runningDeliveries.Callback()));
  ASSERT_TRUE(stoppedDeliveries.WaitFor(1));
  ASSERT_TRUE(runningDeliveries.WaitFor(1));
  stopped->Stop();
  const int stoppedCount = stoppedDeliveries.Count();
  const int runningCount = runningDeliveries.Count();

  // A client that records and plays until its input ends.
  FILE* client = popen(QP_PULSE_TEST_CLIENT " > /dev/null", "w");
  ASSERT_NE(client, nullptr);
  EXPECT_TRUE(runningDeliveries.WaitFor(runningCount + 1)) << "the running stream reports the client";
  EXPECT_EQ(pclose(client), 0);
  // By the report of the client's end, any report of its start is long due.
  EXPECT_TRUE(runningDeliveries.WaitFor(runningCount + 2)) << "the running stream reports the client gone";
  EXPECT_EQ(stoppedDeliveries.Count(), stoppedCount);
  running->Stop();
}
#endif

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
