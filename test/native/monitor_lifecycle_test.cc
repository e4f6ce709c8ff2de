// Starting and stopping live monitoring.
#include <algorithm>

#include "monitor_fixture.h"

namespace monitor_test {
namespace {

using LifecycleTest = ManualClockMonitorTest;

// A callback whose destruction can be observed through the sentinel.
std::function<void(ActivityList)> Tracked(const std::shared_ptr<int>& sentinel, size_t* calls) {
  // The lambda holds its own copy of the sentinel, so use_count() is above 1 while any copy of the
  // callback lives and returns to 1 once all are destroyed. The counter is a raw pointer and must
  // outlive the callback.
  return [sentinel, calls](ActivityList) { ++*calls; };
}

// Returns a number and not a yes or no, so that a listener registered twice shows up as 2.
size_t ListenerCount(AudioObjectID object, AudioObjectPropertySelector selector) {
  const auto listeners = audio::Listeners();
  return static_cast<size_t>(std::count_if(listeners.begin(), listeners.end(), [&](const audio::Listener& l) {
    return l.object == object && l.selector == selector;
  }));
}

TEST_F(LifecycleTest, AnUnsupportedSystemNeverStarts) {
  audio::SetProcessObjectListSupported(false);
  const long queues = macsim::control::LiveQueueCount();
  auto sentinel = std::make_shared<int>();
  size_t calls = 0;
  EXPECT_FALSE(monitor->Start(Tracked(sentinel, &calls)));
  EXPECT_EQ(sentinel.use_count(), 1);  // the callback was dropped
  EXPECT_EQ(macsim::control::LiveQueueCount(), queues);
  EXPECT_TRUE(audio::Listeners().empty());
  // Stopping after a refused start must be harmless, and waiting for idle gives stray queued work
  // the chance to reach the callback before calls is checked.
  monitor->Stop();
  macsim::control::WaitUntilIdle();
  EXPECT_EQ(calls, 0u);
}

TEST_F(LifecycleTest, TheFirstRefreshCarriesTheCurrentListEvenWhenEmpty) {
  StartRecording();
  // Checking the count first separates one delivery of an empty list from no delivery at all,
  // since Last() is empty in both cases.
  ASSERT_EQ(recorder.Count(), 1u);
  EXPECT_TRUE(recorder.Last().empty());
}

TEST_F(LifecycleTest, StartingTwiceKeepsTheFirstCallbackAndDropsTheSecond) {
  StartRecording();
  auto sentinel = std::make_shared<int>();
  size_t secondCalls = 0;
  EXPECT_FALSE(monitor->Start(Tracked(sentinel, &secondCalls)));
  EXPECT_EQ(sentinel.use_count(), 1);
  // The second Start() must not have disturbed the first. This process triggers a refresh, due
  // after the 25 ms debounce, which brings the first recorder from 1 delivery to 2.
  AddProcess(10, true, false);
  Advance(25);
  EXPECT_EQ(recorder.Count(), 2u);
  EXPECT_EQ(secondCalls, 0u);
}

TEST_F(LifecycleTest, StopWithoutStartAndStopTwiceChangeNothing) {
  monitor->Stop();
  StartRecording();
  monitor->Stop();
  monitor->Stop();
  EXPECT_TRUE(audio::Listeners().empty());
  EXPECT_EQ(macsim::control::LiveTimerCount(), 0);
}

TEST_F(LifecycleTest, StartStopStartRegistersEverythingAgainAndOnlyCallsTheNewCallback) {
  const AudioObjectID process = AddProcess(10, false, true);
  audio::AddDevice({1, false});
  StartRecording();
  const auto firstListeners = audio::Listeners();
  ASSERT_EQ(firstListeners.size(), 3u + 3u + 1u);  // system (processes, devices, restart), one process, one input device
  // Taken while the monitor runs, so its queue is included. The same figure after the restart
  // shows that no second queue was made.
  const long queues = macsim::control::LiveQueueCount();
  monitor->Stop();
  EXPECT_TRUE(audio::Listeners().empty());

  Recorder second;
  ASSERT_TRUE(monitor->Start(second.Callback()));
  macsim::control::WaitUntilIdle();
  EXPECT_EQ(audio::Listeners().size(), firstListeners.size());
  // The refresh timer and the input poll timer, both created anew by this start.
  EXPECT_EQ(macsim::control::LiveTimerCount(), 2);
  EXPECT_EQ(macsim::control::LiveQueueCount(), queues);  // the queue is kept

  audio::SetProcessInput(process, true);
  Advance(25);
  // The first recorder stays at its initial delivery, while the second gets its own initial list
  // plus this change.
  EXPECT_EQ(recorder.Count(), 1u);
  EXPECT_EQ(second.Count(), 2u);
  monitor->Stop();
}

// One way to make Start() fail: the name labels the trace on a failed check, and the script arms
// the fault just before the call. A plain function pointer suffices because the scripts capture
// nothing.
struct StartFailure {
  const char* name;
  void (*script)();
};

const StartFailure kStartFailures[] = {
    {"process list registration fails",
     [] {
       // The final 1 limits the fault to a single registration, so the later start in the same
       // pass finds the system working again.
       audio::InjectFailure(kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList,
                            audio::Operation::kAddListener, kAudioHardwareUnspecifiedError, 1);
     }},
    {"refresh timer cannot be created", [] { macsim::control::FailNextTimerCreations(1); }},
    {"both timers cannot be created", [] { macsim::control::FailNextTimerCreations(2); }},
};

TEST_F(LifecycleTest, AFailedStartLeavesNothingAndALaterStartReusesTheQueue) {
  AddProcess(10, true, false);
  // All rows run against the same monitor, so each pass also shows that the earlier failures and
  // restarts left it usable.
  for (const StartFailure& failure : kStartFailures) {
    SCOPED_TRACE(failure.name);
    failure.script();
    auto sentinel = std::make_shared<int>();
    size_t calls = 0;
    EXPECT_FALSE(monitor->Start(Tracked(sentinel, &calls)));
    EXPECT_EQ(sentinel.use_count(), 1);
    EXPECT_TRUE(audio::Listeners().empty());
    EXPECT_EQ(macsim::control::LiveTimerCount(), 0);
    // Counted after the failed start, which may keep its queue. An equal count once the later
    // start has succeeded proves that this queue was reused.
    const long queues = macsim::control::LiveQueueCount();

    Recorder later;
    ASSERT_TRUE(monitor->Start(later.Callback()));
    macsim::control::WaitUntilIdle();
    EXPECT_EQ(later.Count(), 1u);
    EXPECT_EQ(calls, 0u);
    EXPECT_EQ(macsim::control::LiveQueueCount(), queues);
    monitor->Stop();
  }
}

TEST_F(LifecycleTest, DestroyingAStartedMonitorStopsIt) {
  // Counted before the first start, because a monitor that has not started owns no queue yet: the
  // start below adds exactly one.
  const long queues = macsim::control::LiveQueueCount();
  const AudioObjectID process = AddProcess(10, true, false);
  StartRecording();
  EXPECT_EQ(macsim::control::LiveQueueCount(), queues + 1);
  // Destruction goes further than Stop(), which keeps the queue for a later start: here the queue
  // count must fall back to the baseline too.
  monitor.reset();
  EXPECT_TRUE(audio::Listeners().empty());
  EXPECT_EQ(macsim::control::LiveTimerCount(), 0);
  EXPECT_EQ(macsim::control::LiveQueueCount(), queues);
  // A change followed by two seconds covers both the debounced refresh and the input poll, so
  // anything left running would have raised the count above 1.
  audio::SetProcessOutput(process, true);
  Advance(2000);
  EXPECT_EQ(recorder.Count(), 1u);
}

TEST_F(LifecycleTest, ListenersFollowTheProcessObjectsAndInputDevices) {
  audio::ProcessSpec partial;
  partial.pid = 5;
  // This process object lacks the general running property and keeps the input and output ones, so
  // it should get two listeners instead of three.
  partial.hasIsRunning = false;
  const AudioObjectID partialProcess = audio::AddProcess(partial);
  // The first value is the number of input streams. With 0 the device cannot capture and gets no
  // listener, unlike the next one with 2.
  const AudioObjectID outputDevice = audio::AddDevice({0, false});
  const AudioObjectID inputDevice = audio::AddDevice({2, false});
  StartRecording();
  EXPECT_EQ(ListenerCount(kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList), 1u);
  EXPECT_EQ(ListenerCount(kAudioObjectSystemObject, kAudioHardwarePropertyDevices), 1u);
  // Only the properties an object has are registered.
  EXPECT_EQ(ListenerCount(partialProcess, kAudioProcessPropertyIsRunning), 0u);
  EXPECT_EQ(ListenerCount(partialProcess, kAudioProcessPropertyIsRunningInput), 1u);
  EXPECT_EQ(ListenerCount(partialProcess, kAudioProcessPropertyIsRunningOutput), 1u);
  EXPECT_EQ(ListenerCount(inputDevice, kAudioDevicePropertyDeviceIsRunningSomewhere), 1u);
  EXPECT_EQ(ListenerCount(outputDevice, kAudioDevicePropertyDeviceIsRunningSomewhere), 0u);

  // A new process object gets its listeners at the refresh its arrival causes.
  const AudioObjectID arriving = AddProcess(6, false, false);
  // Adding the process merely schedules a refresh. Its listeners are registered when that refresh
  // runs, 25 ms later.
  EXPECT_EQ(ListenerCount(arriving, kAudioProcessPropertyIsRunningInput), 0u);
  Advance(25);
  for (auto selector : {kAudioProcessPropertyIsRunning, kAudioProcessPropertyIsRunningInput,
                        kAudioProcessPropertyIsRunningOutput}) {
    EXPECT_EQ(ListenerCount(arriving, selector), 1u);
  }

  // One that leaves loses them.
  audio::RemoveProcess(partialProcess);
  Advance(25);
  EXPECT_EQ(ListenerCount(partialProcess, kAudioProcessPropertyIsRunningInput), 0u);
  EXPECT_EQ(ListenerCount(partialProcess, kAudioProcessPropertyIsRunningOutput), 0u);

  // Devices gain or lose their listener with their input streams, at the next refresh.
  audio::SetDeviceInputStreams(outputDevice, 1);
  audio::SetDeviceInputStreams(inputDevice, 0);
  // The monitor looks at the devices again when it is told that the device list changed, so the
  // new stream counts are followed by that notification.
  audio::Notify(kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
  Advance(25);
  EXPECT_EQ(ListenerCount(outputDevice, kAudioDevicePropertyDeviceIsRunningSomewhere), 1u);
  EXPECT_EQ(ListenerCount(inputDevice, kAudioDevicePropertyDeviceIsRunningSomewhere), 0u);
  // Three system listeners, three for the arriving process and one for the device that gained an
  // input stream. A higher total would mean that something was left behind or registered twice.
  EXPECT_EQ(audio::Listeners().size(), 3u + 3u + 1u);
}

TEST_F(LifecycleTest, AFailingListReadLeavesTheListenersAsTheyWere) {
  const AudioObjectID process = AddProcess(5, false, false);
  StartRecording();
  const size_t before = audio::Listeners().size();
  // With the size read failing, the refresh cannot learn which processes remain.
  audio::InjectFailure(kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList, audio::Operation::kGetSize,
                       kAudioHardwareUnspecifiedError, 3);
  audio::RemoveProcess(process);
  Advance(25);
  // A failed read must not pass for an empty list, which would strip the listeners of every
  // process. Even the one on the removed process therefore stays for now.
  EXPECT_EQ(audio::Listeners().size(), before);
  EXPECT_EQ(ListenerCount(process, kAudioProcessPropertyIsRunningInput), 1u);
}

}  // namespace
}  // namespace monitor_test
