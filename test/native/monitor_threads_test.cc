// Stop's promise under real threads: once it returns, nothing runs and nothing follows.
#include <atomic>
#include <thread>

#include "monitor_fixture.h"
#include "wait_for.h"

namespace monitor_test {
namespace {

constexpr auto kLimit = std::chrono::seconds(30);

TEST(MonitorThreads, StopWaitsForATimerDrivenInvocationInProgress) {
  macsim::control::UseManualClock();
  macsim::control::Reset();
  const AudioObjectID process = audio::AddProcess({10, "a", true, false});
  auto monitor = CreateAudioMonitor();

  std::atomic<int> calls{0};
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  ASSERT_TRUE(monitor->Start([&](ActivityList) {
    if (++calls == 1) return;  // the initial refresh
    inside = true;
    while (!release) std::this_thread::yield();
    finished = true;
  }));
  macsim::control::WaitUntilIdle();

  audio::SetProcessOutput(process, true);
  std::thread clock([] { macsim::control::Advance(25 * kMs); });
  ASSERT_TRUE(WaitFor([&] { return inside.load(); }, kLimit));

  std::atomic<bool> stopped{false};
  std::atomic<bool> finishedWhenStopped{false};
  std::thread stopper([&] {
    monitor->Stop();
    finishedWhenStopped = finished.load();
    stopped = true;
  });
  release = true;
  stopper.join();
  clock.join();
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(finishedWhenStopped);

  const int callsAtStop = calls;
  audio::SetProcessInput(process, false);
  macsim::control::Advance(5000 * kMs);
  EXPECT_EQ(calls, callsAtStop);
}

// Start/stop cycles on the real clock while another thread changes the
// machine as fast as it can: no invocation after Stop returned, no deadlock.
TEST(MonitorThreads, StartStopCyclesWhileTheMachineChanges) {
  macsim::control::UseRealClock();
  macsim::control::Reset();
  const AudioObjectID device = audio::AddDevice({1, false});
  std::vector<AudioObjectID> processes;
  for (uint32_t pid = 1; pid <= 4; ++pid) processes.push_back(audio::AddProcess({pid, "p", false, false}));

  std::atomic<bool> done{false};
  std::thread churn([&] {
    uint32_t step = 0;
    while (!done) {
      const AudioObjectID process = processes[step % processes.size()];
      audio::SetProcessInput(process, step % 3 == 0);
      audio::SetProcessOutput(process, step % 5 == 0, step % 2 == 0);
      audio::SetDeviceRunningSomewhere(device, step % 7 == 0);
      if (step % 11 == 0) audio::RemoveProcess(audio::AddProcess({1000 + step, "short", true, true}));
      ++step;
    }
  });

  auto monitor = CreateAudioMonitor();
  std::atomic<bool> stopped{true};
  std::atomic<int> lateCalls{0};
  std::atomic<int> calls{0};
  for (int cycle = 0; cycle < 200; ++cycle) {
    stopped = false;
    ASSERT_TRUE(monitor->Start([&](ActivityList list) {
      ++calls;
      if (stopped) ++lateCalls;
      for (size_t i = 1; i < list.size(); ++i) ASSERT_LE(list[i - 1].processId, list[i].processId);
    }));
    // Not a wait for anything: some cycles simply run longer, so timer-driven
    // refreshes race Stop as well as the initial one.
    if (cycle % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    monitor->Stop();
    stopped = true;
  }
  done = true;
  churn.join();
  monitor.reset();
  EXPECT_EQ(lateCalls, 0);
  EXPECT_GT(calls, 0);
  EXPECT_TRUE(audio::Listeners().empty());
}

}  // namespace
}  // namespace monitor_test
