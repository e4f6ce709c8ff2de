// Refresh debounce, retry back-off and the input poll, on the manual clock.
#include "monitor_fixture.h"

namespace monitor_test {
namespace {

using TimingTest = ManualClockMonitorTest;

// Armings of the poll timer: {start, interval, leeway} in ms, -1 for never.
std::vector<std::vector<int64_t>> PollArmings() {
  std::vector<std::vector<int64_t>> armings;
  for (const auto& arming : macsim::control::TimerArmings()) {
    if (arming.interval == ~0ull && arming.start != macsim::control::kNever) continue;  // refresh
    const auto ms = [](uint64_t ns) { return ns == ~0ull ? int64_t{-1} : static_cast<int64_t>(ns / kMs); };
    armings.push_back({arming.start == macsim::control::kNever ? -1 : arming.start / static_cast<int64_t>(kMs),
                       ms(arming.interval), ms(arming.leeway)});
  }
  return armings;
}

TEST_F(TimingTest, ABurstOfNotificationsGivesOneRefresh25msAfterTheLast) {
  const AudioObjectID process = AddProcess(10, false, false);
  StartRecording();
  for (int i = 0; i < 5; ++i) {
    audio::SetProcessOutput(process, i % 2 == 0);
    Advance(10);
  }
  EXPECT_EQ(recorder.Count(), 1u);
  Advance(14);
  EXPECT_EQ(recorder.Count(), 1u);
  Advance(1);
  ASSERT_EQ(recorder.Count(), 2u);
  EXPECT_EQ(recorder.Last(), (ActivityList{{10, "com.example.p10", false, true}}));
  Advance(1000);
  EXPECT_EQ(recorder.Count(), 2u);
}

TEST_F(TimingTest, RefreshesWithoutChangeStillInvokeTheCallback) {
  AddProcess(10, false, true);
  StartRecording();
  audio::Notify(kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList);
  Advance(25);
  ASSERT_EQ(recorder.Count(), 2u);
  EXPECT_EQ(recorder.All()[0], recorder.All()[1]);
}

// A refresh whose process list cannot be read fails: the list is read twice
// (to keep the listeners up, then for the activity), three attempts each.
constexpr uint32_t kListQueriesPerFailedRefresh = 6;

uint64_t ListSizeQueries() {
  return audio::CallCount(kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList,
                          audio::Operation::kGetSize);
}

void FailListReads(uint32_t refreshes) {
  audio::InjectFailure(kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList,
                       audio::Operation::kGetSize, kAudioHardwareUnspecifiedError,
                       refreshes * kListQueriesPerFailedRefresh);
}

TEST_F(TimingTest, FailedRefreshesBackOffFrom150To4800ms) {
  const AudioObjectID process = AddProcess(10, false, true);
  StartRecording();
  FailListReads(8);
  audio::Notify(process, kAudioProcessPropertyIsRunningOutput);
  Advance(25);
  const int64_t delays[] = {150, 300, 600, 1200, 2400, 4800, 4800};
  for (const int64_t delay : delays) {
    SCOPED_TRACE(delay);
    const uint64_t readsBefore = ListSizeQueries();
    Advance(static_cast<uint64_t>(delay) - 1);
    EXPECT_EQ(ListSizeQueries(), readsBefore);
    Advance(1);
    EXPECT_EQ(ListSizeQueries(), readsBefore + kListQueriesPerFailedRefresh);
  }
  EXPECT_EQ(recorder.Count(), 1u);
  EXPECT_EQ(RefreshArmings(), (std::vector<int64_t>{25, 150, 300, 600, 1200, 2400, 4800, 4800, 4800}));
  Advance(4800);  // the ninth read succeeds
  EXPECT_EQ(recorder.Count(), 2u);
  Advance(60000);
  EXPECT_EQ(recorder.Count(), 2u);
}

TEST_F(TimingTest, ANotificationDuringARetryWaitRestartsTheSequence) {
  const AudioObjectID process = AddProcess(10, false, true);
  StartRecording();
  FailListReads(4);
  audio::Notify(process, kAudioProcessPropertyIsRunningOutput);
  Advance(25 + 150 + 300);  // three failures; the next retry waits 600 ms
  audio::Notify(process, kAudioProcessPropertyIsRunningOutput);
  Advance(25);  // fourth failure, with the count back at 0
  Advance(150);
  EXPECT_EQ(recorder.Count(), 2u);
  EXPECT_EQ(RefreshArmings(), (std::vector<int64_t>{25, 150, 300, 600, 25, 150}));
}

TEST_F(TimingTest, PollingRunsWhileAProcessCaptures) {
  const AudioObjectID caller = AddProcess(10, true, false);
  StartRecording();
  EXPECT_EQ(PollArmings(), (std::vector<std::vector<int64_t>>{{1000, 1000, 250}}));

  // Found by the poll alone: another process starts capturing without notifying.
  const AudioObjectID recorderApp = AddProcess(11, false, false, /*notify=*/false);
  audio::SetProcessInput(recorderApp, true, /*notify=*/false);
  Advance(999);
  EXPECT_EQ(recorder.Count(), 1u);
  Advance(1);
  ASSERT_EQ(recorder.Count(), 2u);
  EXPECT_EQ(recorder.Last().size(), 2u);

  // A poll that finds the same set refreshes nothing.
  Advance(1000);
  EXPECT_EQ(recorder.Count(), 2u);

  // When the last capture ends, the refresh that sees it turns polling off.
  audio::SetProcessInput(caller, false);
  audio::SetProcessInput(recorderApp, false);
  Advance(25);
  EXPECT_EQ(recorder.Count(), 3u);
  EXPECT_EQ(PollArmings(), (std::vector<std::vector<int64_t>>{{1000, 1000, 250}, {-1, -1, 0}}));
  const AudioObjectID silent = AddProcess(12, false, false, /*notify=*/false);
  audio::SetProcessInput(silent, true, /*notify=*/false);
  Advance(5000);
  EXPECT_EQ(recorder.Count(), 3u);
}

TEST_F(TimingTest, AnInputDeviceRunningSomewhereKeepsPollingOn) {
  const AudioObjectID microphone = audio::AddDevice({1, true});
  StartRecording();
  EXPECT_EQ(PollArmings(), (std::vector<std::vector<int64_t>>{{1000, 1000, 250}}));
  const AudioObjectID process = AddProcess(10, false, false, /*notify=*/false);
  audio::SetProcessInput(process, true, /*notify=*/false);
  Advance(1000);
  EXPECT_EQ(recorder.Count(), 2u);

  audio::SetProcessInput(process, false);
  audio::SetDeviceRunningSomewhere(microphone, false);
  Advance(25);
  EXPECT_EQ(PollArmings().back(), (std::vector<int64_t>{-1, -1, 0}));
}

TEST_F(TimingTest, AFailingPollReadAbandonsThePoll) {
  const AudioObjectID caller = AddProcess(10, true, false);
  StartRecording();
  const AudioObjectID silent = AddProcess(11, false, false, /*notify=*/false);
  audio::SetProcessInput(silent, true, /*notify=*/false);
  // The poll cannot read the process list (three attempts): it gives up this round.
  audio::InjectFailure(kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList,
                       audio::Operation::kGetSize, kAudioHardwareUnspecifiedError, 3);
  Advance(1000);
  EXPECT_EQ(recorder.Count(), 1u);
  (void)caller;
  Advance(1000);  // the next poll reads cleanly and finds the change
  EXPECT_EQ(recorder.Count(), 2u);
}

}  // namespace
}  // namespace monitor_test
