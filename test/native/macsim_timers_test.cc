// Real-clock timers may fire late within their leeway, as on a Mac; the
// monitor still delivers when they do.
#include <gtest/gtest.h>

#include <macsim/dispatch.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "monitor_fixture.h"
#include "wait_for.h"

namespace {

namespace control = macsim::control;
using monitor_test::Recorder;

// Runs dispatch timers and the audio monitor on the real clock with late firing switched on, and
// waits by polling a condition instead of advancing time by hand. The first test measures a bare
// timer, the second checks that the monitor still reports changes, both announced and silent.
// Times are in nanoseconds, and kMs converts from milliseconds.
constexpr uint64_t kMs = 1000000;

class LateTimers : public ::testing::Test {
 protected:
  void SetUp() override {
    control::UseRealClock();
    control::Reset();
    // Set after Reset(), so that the reset cannot undo it. TearDown() resets again for whatever
    // test follows.
    control::SetRealClockTimersFireLate(true);
  }
  void TearDown() override { control::Reset(); }
};

TEST_F(LateTimers, AFiringComesAtTheEndOfItsLeeway) {
  dispatch_queue_t queue = dispatch_queue_create("late-timers", DISPATCH_QUEUE_SERIAL);
  dispatch_source_t timer = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, queue);
  // Zero means not fired yet. It is atomic because the handler runs on the queue's thread while
  // the test thread polls.
  std::atomic<uint64_t> firedAt{0};
  dispatch_source_set_event_handler(timer, [&firedAt] { firedAt.store(control::Now()); });
  dispatch_resume(timer);
  // Taken before arming, so the measured span cannot come out shorter than the real wait. The
  // limit below is the 10 ms delay plus the full 80 ms leeway.
  const uint64_t armedAt = control::Now();
  dispatch_source_set_timer(timer, dispatch_time(DISPATCH_TIME_NOW, 10 * kMs), DISPATCH_TIME_FOREVER, 80 * kMs);
  ASSERT_TRUE(WaitFor([&] { return firedAt.load() != 0; }));
  EXPECT_GE(firedAt.load() - armedAt, 90 * kMs);
  dispatch_source_cancel(timer);
  // Drops the lambda, which holds a reference to the local firedAt.
  dispatch_source_set_event_handler(timer, nullptr);
  dispatch_release(timer);
  dispatch_release(queue);
}

TEST_F(LateTimers, TheMonitorStillDeliversEveryChange) {
  auto monitor = CreateAudioMonitor();
  Recorder recorder;
  macsim::control::audio::ProcessSpec description;
  description.pid = 10;
  const AudioObjectID process = macsim::control::audio::AddProcess(description);
  ASSERT_TRUE(monitor->Start(recorder.Callback()));
  ASSERT_TRUE(WaitFor([&] { return recorder.Count() >= 1; }));
  macsim::control::audio::SetProcessInput(process, true);
  // Last() returns an empty list when the newest delivery had no entries, so emptiness is tested
  // before indexing.
  ASSERT_TRUE(WaitFor([&] { return !recorder.Last().empty() && recorder.Last()[0].inputActive; }));
  // Found by the input poll alone (1 s, leeway 250 ms): a second capture that notifies no one.
  description.pid = 11;
  const AudioObjectID silent = macsim::control::audio::AddProcess(description, /*notify=*/false);
  macsim::control::audio::SetProcessInput(silent, true, /*notify=*/false);
  EXPECT_TRUE(WaitFor([&] { return recorder.Last().size() == 2; }));
  monitor->Stop();
}

}  // namespace
