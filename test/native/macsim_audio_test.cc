// The simulated audio hardware behaves as a Mac's does where callers can be
// caught out: coalesced notifications, removal from vanished objects, lists
// that grow under the reader, and restarts of the audio service.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "macsim_control/audio.h"
#include "macsim_control/clock.h"
#include "macsim_control/machine.h"

namespace {

namespace audio = macsim::control::audio;
using audio::Operation;

// The tests address properties in the global scope on the main element, so only the selector
// varies.
AudioObjectPropertyAddress Global(AudioObjectPropertySelector selector) {
  return {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
}

// Records the addresses of every notification a listener block receives.
struct Heard {
  // The block runs on the dispatch queue, not on the test's thread. Tests call WaitUntilIdle
  // before they read runs.
  std::mutex mutex;
  // One inner list per call of the block, so the outer size counts notifications and an inner size
  // counts the addresses that came together.
  std::vector<std::vector<AudioObjectPropertySelector>> runs;
  // The block captures this, so a Heard must stay in place and alive for as long as a registration
  // can still call it. Copying or moving it would leave the block writing to the old object.
  AudioObjectPropertyListenerBlock block = std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
      [this](UInt32 count, const AudioObjectPropertyAddress* addresses) {
        std::vector<AudioObjectPropertySelector> selectors;
        for (UInt32 i = 0; i < count; ++i) selectors.push_back(addresses[i].mSelector);
        std::lock_guard<std::mutex> lock(mutex);
        runs.push_back(std::move(selectors));
      });
};

// Gives each test a reset machine, a serial queue and one listener block. Add and Remove pass the
// same queue and block, so a registration is identified here by object and selector.
class MacsimAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    macsim::control::Reset();
    queue = dispatch_queue_create("macsim-audio-test", DISPATCH_QUEUE_SERIAL);
  }
  // Gives up only the test's own reference to the queue.
  void TearDown() override { dispatch_release(queue); }

  // Returns the audio object's ID, which is what the property calls take. It is a different number
  // from the pid.
  static AudioObjectID AddProcess(uint32_t pid, bool input, bool output) {
    audio::ProcessSpec description;
    description.pid = pid;
    description.input = input;
    description.output = output;
    return audio::AddProcess(description);
  }

  OSStatus Add(AudioObjectID object, AudioObjectPropertySelector selector) {
    const AudioObjectPropertyAddress address = Global(selector);
    return AudioObjectAddPropertyListenerBlock(object, &address, queue, heard.block);
  }
  // Must name the same object, selector, queue and block as Add did for the registration to be
  // found.
  OSStatus Remove(AudioObjectID object, AudioObjectPropertySelector selector) {
    const AudioObjectPropertyAddress address = Global(selector);
    return AudioObjectRemovePropertyListenerBlock(object, &address, queue, heard.block);
  }

  dispatch_queue_t queue = nullptr;
  Heard heard;
};

// Listening to one selector can still deliver others: all addresses of one change arrive in a
// single call, with the registered one in front. A listener has to go through the whole list and
// not assume that it holds just its own selector.
TEST_F(MacsimAudioTest, ANotificationCarriesEveryAddressOfTheChangeRegisteredFirst) {
  // The process starts with neither input nor output, so turning input on also flips its overall
  // running state. With output already on, that second property would have stayed the same.
  const AudioObjectID process = AddProcess(1, false, false);
  ASSERT_EQ(Add(process, kAudioProcessPropertyIsRunningInput), kAudioHardwareNoError);
  audio::SetProcessInput(process, true);  // changes 'piri' and 'pir?' at once
  macsim::control::WaitUntilIdle();
  ASSERT_EQ(heard.runs.size(), 1u);
  EXPECT_EQ(heard.runs[0], (std::vector<AudioObjectPropertySelector>{kAudioProcessPropertyIsRunningInput,
                                                                    kAudioProcessPropertyIsRunning}));
  EXPECT_EQ(Remove(process, kAudioProcessPropertyIsRunningInput), kAudioHardwareNoError);
}

// The answer does not tell whether a registration was dropped: both removals return
// kAudioHardwareBadObjectError, though only the first found one. Cleanup must therefore be
// attempted for vanished objects too, and this error is no reason to retry.
TEST_F(MacsimAudioTest, RemovingAListenerFromAVanishedObjectAnswersBadObjectAndDropsIt) {
  const AudioObjectID process = AddProcess(1, true, false);
  ASSERT_EQ(Add(process, kAudioProcessPropertyIsRunningInput), kAudioHardwareNoError);
  audio::RemoveProcess(process);
  EXPECT_EQ(audio::Listeners().size(), 1u);  // kept until removed
  EXPECT_EQ(Remove(process, kAudioProcessPropertyIsRunningInput), kAudioHardwareBadObjectError);
  EXPECT_TRUE(audio::Listeners().empty());
  EXPECT_EQ(Remove(process, kAudioProcessPropertyIsRunningInput), kAudioHardwareBadObjectError);
  // On a live object an unknown registration is an illegal operation.
  EXPECT_EQ(Remove(kAudioObjectSystemObject, kAudioHardwarePropertyDevices), kAudioHardwareIllegalOperationError);
}

TEST_F(MacsimAudioTest, HasPropertyCanSayYesWhileTheReadFails) {
  const AudioObjectID process = AddProcess(1, true, false);
  // The failure is injected for reading the data only, so the question whether the property exists
  // is still answered as usual. Callers have to check the status of the read itself.
  audio::InjectFailure(process, kAudioProcessPropertyIsRunningInput, Operation::kGetData, kAudioHardwareUnspecifiedError);
  const AudioObjectPropertyAddress address = Global(kAudioProcessPropertyIsRunningInput);
  EXPECT_TRUE(AudioObjectHasProperty(process, &address));
  uint32_t value = 0;
  UInt32 size = sizeof(value);
  EXPECT_EQ(AudioObjectGetPropertyData(process, &address, 0, nullptr, &size, &value), kAudioHardwareUnspecifiedError);
}

// Size and data are two separate calls, and the list can change between them. The test covers both
// outcomes of a buffer that has become too small.
TEST_F(MacsimAudioTest, AListThatGrewSinceTheSizeQueryIsCutOrAnswersBadSizeByOption) {
  AddProcess(1, true, false);
  const AudioObjectPropertyAddress address = Global(kAudioHardwarePropertyProcessObjectList);
  UInt32 size = 0;
  ASSERT_EQ(AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, &address, 0, nullptr, &size), kAudioHardwareNoError);
  // One process makes one ID of 4 bytes. After the second is added the full list needs 8, but the
  // reader still offers 4.
  ASSERT_EQ(size, sizeof(AudioObjectID));
  AddProcess(2, true, false);  // grows before the read
  AudioObjectID ids[2] = {};
  // The size goes in as the buffer's capacity and comes out as the bytes written, so it is set
  // again before each read.
  UInt32 returned = size;
  EXPECT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr, &returned, ids),
            kAudioHardwareNoError);
  // The status is success although the list was cut to one ID of two, so a caller cannot tell from
  // these results that something is missing.
  EXPECT_EQ(returned, sizeof(AudioObjectID));

  audio::SetGrownListAnswersBadSize(true);
  returned = size;
  EXPECT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr, &returned, ids),
            kAudioHardwareBadPropertySizeError);
  returned = sizeof(ids);  // a buffer that fits is fine
  EXPECT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr, &returned, ids),
            kAudioHardwareNoError);
  EXPECT_EQ(returned, sizeof(ids));
  // The reset removes the processes as well, so both are added again before the short read is
  // repeated.
  macsim::control::Reset();  // the option is off again
  AddProcess(1, true, false);
  AddProcess(2, true, false);
  returned = sizeof(AudioObjectID);
  EXPECT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr, &returned, ids),
            kAudioHardwareNoError);
}

// A client must notice the restart, forget its old IDs and register again. The test checks each of
// these: the announcement, the new numbers and the silence of old registrations.
TEST_F(MacsimAudioTest, ARestartDropsEveryRegistrationRenumbersObjectsAndIsAnnounced) {
  const AudioObjectID process = AddProcess(7, true, false);
  const AudioObjectID device = audio::AddDevice({1, true});
  ASSERT_EQ(Add(kAudioObjectSystemObject, kAudioHardwarePropertyServiceRestarted), kAudioHardwareNoError);
  ASSERT_EQ(Add(kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList), kAudioHardwareNoError);
  ASSERT_EQ(Add(process, kAudioProcessPropertyIsRunningInput), kAudioHardwareNoError);
  // Taken while three registrations are in place, to compare with the count after the restart has
  // dropped them.
  const long queues = macsim::control::LiveQueueCount();

  // Returns pairs of old and new ID, with the process ahead of the device added after it.
  const auto renumbering = audio::RestartService();
  macsim::control::WaitUntilIdle();
  EXPECT_TRUE(audio::Listeners().empty());
  EXPECT_EQ(macsim::control::LiveQueueCount(), queues);  // released, but the test still holds its queue
  // Three listeners were registered, but only the one for the restart is called. The process list
  // listener hears nothing, although the IDs in that list have changed.
  ASSERT_EQ(heard.runs.size(), 1u);
  EXPECT_EQ(heard.runs[0], (std::vector<AudioObjectPropertySelector>{kAudioHardwarePropertyServiceRestarted}));

  ASSERT_EQ(renumbering.size(), 2u);
  EXPECT_EQ(renumbering[0].first, process);
  EXPECT_EQ(renumbering[1].first, device);
  const AudioObjectID newProcess = renumbering[0].second;
  EXPECT_NE(newProcess, process);
  const AudioObjectPropertyAddress pid = Global(kAudioProcessPropertyPID);
  uint32_t value = 0;
  UInt32 size = sizeof(value);
  // The old ID is not redirected to the new one. The same process is found under newProcess, with
  // its pid of 7 unchanged.
  EXPECT_EQ(AudioObjectGetPropertyData(process, &pid, 0, nullptr, &size, &value), kAudioHardwareBadObjectError);
  EXPECT_EQ(AudioObjectGetPropertyData(newProcess, &pid, 0, nullptr, &size, &value), kAudioHardwareNoError);
  EXPECT_EQ(value, 7u);
  // The old registrations are gone: removing them finds nothing.
  EXPECT_EQ(Remove(kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList),
            kAudioHardwareIllegalOperationError);
  // The system object outlives the restart, so a missing registration there is an illegal
  // operation. The process's old ID is gone, so here the object itself is the error.
  EXPECT_EQ(Remove(process, kAudioProcessPropertyIsRunningInput), kAudioHardwareBadObjectError);
  // Changes after the restart reach no one until listeners are added again.
  audio::SetProcessInput(newProcess, false);
  macsim::control::WaitUntilIdle();
  EXPECT_EQ(heard.runs.size(), 1u);
}

}  // namespace
