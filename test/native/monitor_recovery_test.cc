// What the running monitor survives: a listener registration that fails, a
// process that vanishes while it is read, and a restart of the audio service.
#include <algorithm>

#include "monitor_fixture.h"

namespace monitor_test {
namespace {

using RecoveryTest = ManualClockMonitorTest;

size_t ListenerCount(AudioObjectID object, AudioObjectPropertySelector selector) {
  const auto listeners = audio::Listeners();
  return static_cast<size_t>(std::count_if(listeners.begin(), listeners.end(), [&](const audio::Listener& l) {
    return l.object == object && l.selector == selector;
  }));
}

AudioObjectID Renumbered(const std::vector<std::pair<AudioObjectID, AudioObjectID>>& renumbering, AudioObjectID old) {
  for (const auto& [from, to] : renumbering) {
    if (from == old) return to;
  }
  ADD_FAILURE() << "object " << old << " was not renumbered";
  return 0;
}

TEST_F(RecoveryTest, AFailedListenerRegistrationIsTriedAgainAtTheNextUpkeep) {
  StartRecording();
  // A call that only plays: its capture starts later, which only 'piri' announces.
  audio::InjectFailure(audio::kAnyObject, kAudioProcessPropertyIsRunningInput, audio::Operation::kAddListener,
                       kAudioHardwareUnspecifiedError, 1);
  const AudioObjectID call = AddProcess(20, false, true);
  Advance(25);
  ASSERT_EQ(recorder.Count(), 2u);
  EXPECT_EQ(ListenerCount(call, kAudioProcessPropertyIsRunningInput), 0u);
  EXPECT_EQ(ListenerCount(call, kAudioProcessPropertyIsRunningOutput), 1u);

  Advance(150);  // the upkeep is retried with the refresh back-off
  EXPECT_EQ(ListenerCount(call, kAudioProcessPropertyIsRunningInput), 1u);
  EXPECT_EQ(ListenerCount(call, kAudioProcessPropertyIsRunningOutput), 1u);  // not registered twice
  EXPECT_EQ(RefreshArmings(), (std::vector<int64_t>{25, 150}));

  audio::SetProcessInput(call, true);
  Advance(25);
  EXPECT_EQ(recorder.Last(), (ActivityList{{20, "com.example.p20", true, true}}));
}

TEST_F(RecoveryTest, AFailingRegistrationKeepsBeingRetriedWithBackOff) {
  StartRecording();
  audio::InjectFailure(audio::kAnyObject, kAudioProcessPropertyIsRunningInput, audio::Operation::kAddListener,
                       kAudioHardwareUnspecifiedError, 3);
  const AudioObjectID call = AddProcess(20, false, true);
  Advance(25 + 150 + 300);
  EXPECT_EQ(ListenerCount(call, kAudioProcessPropertyIsRunningInput), 0u);
  Advance(600);
  EXPECT_EQ(ListenerCount(call, kAudioProcessPropertyIsRunningInput), 1u);
  EXPECT_EQ(RefreshArmings(), (std::vector<int64_t>{25, 150, 300, 600}));
  Advance(60000);  // nothing left to retry
  EXPECT_EQ(RefreshArmings().size(), 4u);
}

TEST_F(RecoveryTest, ASystemListenerThatFailedAtStartIsTriedAgain) {
  // Fails at the first refresh (which registers what start left to it) and
  // again at its first retry.
  audio::InjectFailure(kAudioObjectSystemObject, kAudioHardwarePropertyDevices, audio::Operation::kAddListener,
                       kAudioHardwareUnspecifiedError, 2);
  StartRecording();
  EXPECT_EQ(ListenerCount(kAudioObjectSystemObject, kAudioHardwarePropertyDevices), 0u);
  Advance(150);
  EXPECT_EQ(ListenerCount(kAudioObjectSystemObject, kAudioHardwarePropertyDevices), 0u);
  Advance(300);
  EXPECT_EQ(ListenerCount(kAudioObjectSystemObject, kAudioHardwarePropertyDevices), 1u);
}

TEST_F(RecoveryTest, AProcessVanishingDuringARefreshDoesNotStallTheStream) {
  AddProcess(10, true, false);
  const AudioObjectID leaving = AddProcess(11, true, false);
  StartRecording();
  ASSERT_EQ(recorder.Last().size(), 2u);
  // The list still names it, but every read of the object answers that it is gone.
  audio::InjectFailure(leaving, kAudioProcessPropertyIsRunningInput, audio::Operation::kGetData,
                       kAudioHardwareBadObjectError);
  audio::Notify(kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList);
  Advance(25);
  EXPECT_EQ(recorder.Last(), (ActivityList{{10, "com.example.p10", true, false}}));
  EXPECT_EQ(RefreshArmings(), (std::vector<int64_t>{25}));  // no retry: the read succeeded
  Advance(1000);  // the input poll skips it too, and finds nothing new
  EXPECT_EQ(recorder.Count(), 2u);
}

TEST_F(RecoveryTest, AStreamSurvivesARestartOfTheAudioService) {
  const AudioObjectID call = AddProcess(10, false, true);
  const AudioObjectID device = audio::AddDevice({1, false});
  StartRecording();
  ASSERT_EQ(audio::Listeners().size(), 3u + 3u + 1u);

  const auto renumbering = audio::RestartService();
  EXPECT_TRUE(audio::Listeners().empty());
  Advance(25);  // the announcement arrives and the monitor registers afresh
  const AudioObjectID newCall = Renumbered(renumbering, call);
  const AudioObjectID newDevice = Renumbered(renumbering, device);
  EXPECT_EQ(audio::Listeners().size(), 3u + 3u + 1u);
  EXPECT_EQ(ListenerCount(kAudioObjectSystemObject, kAudioHardwarePropertyServiceRestarted), 1u);
  EXPECT_EQ(ListenerCount(newCall, kAudioProcessPropertyIsRunningInput), 1u);
  EXPECT_EQ(ListenerCount(newDevice, kAudioDevicePropertyDeviceIsRunningSomewhere), 1u);
  EXPECT_EQ(ListenerCount(call, kAudioProcessPropertyIsRunningInput), 0u);

  // The stream goes on without a new start: a change of the renumbered
  // process and a process that appears after the restart both arrive.
  audio::SetProcessInput(newCall, true);
  Advance(25);
  EXPECT_EQ(recorder.Last(), (ActivityList{{10, "com.example.p10", true, true}}));
  AddProcess(12, false, true);
  Advance(25);
  EXPECT_EQ(recorder.Last().size(), 2u);

  // A second restart is survived the same way.
  const auto again = audio::RestartService();
  Advance(25);
  audio::SetProcessInput(Renumbered(again, newCall), false);
  Advance(25);
  EXPECT_EQ(recorder.Last(), (ActivityList{{10, "com.example.p10", false, true}, {12, "com.example.p12", false, true}}));
}

}  // namespace
}  // namespace monitor_test
