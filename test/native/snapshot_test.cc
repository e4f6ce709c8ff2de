// The one-pass reads of the audio hardware layer: id lists and the activity list.
#include <gtest/gtest.h>

#include <set>

#include "macsim_control/audio.h"
#include "macsim_control/machine.h"
#include "monitor_mac.h"

namespace {

namespace audio = macsim::control::audio;
using audio::Operation;

class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override { macsim::control::Reset(); }

  // A null bundleId leaves the field at the default of ProcessSpec, which the tests expect to come
  // out as an empty name.
  static AudioObjectID AddProcess(uint32_t pid, const char* bundleId, bool input, bool output) {
    audio::ProcessSpec description;
    description.pid = pid;
    if (bundleId != nullptr) description.bundleId = bundleId;
    description.input = input;
    description.output = output;
    return audio::AddProcess(description);
  }

  // Counts run from the last Reset, so expected values cover everything the test has done since
  // then.
  static uint64_t Calls(AudioObjectID object, AudioObjectPropertySelector selector, Operation operation) {
    return audio::CallCount(object, selector, operation);
  }
};

// The first GetSnapshot accounts for the single size query. IsSupported adds none, and neither
// does the second GetSnapshot, which returns an empty list once support is gone.
TEST_F(SnapshotTest, SupportFollowsTheProcessObjectList) {
  auto monitor = CreateAudioMonitor();
  AddProcess(10, "com.example.a", true, false);
  EXPECT_TRUE(monitor->IsSupported());
  EXPECT_EQ(monitor->GetSnapshot().size(), 1u);

  audio::SetProcessObjectListSupported(false);
  EXPECT_FALSE(monitor->IsSupported());
  EXPECT_TRUE(monitor->GetSnapshot().empty());
  // The supported test comes first: nothing is read when it fails.
  EXPECT_EQ(Calls(kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList, Operation::kGetSize), 1u);
}

TEST_F(SnapshotTest, ListsOnlyActiveProcessesSortedAsUnsignedWithTheirNames) {
  // As a signed 32-bit number this id is negative and would sort before 7; compared as unsigned it
  // is 2147483648 and comes last. The processes are added out of order so that the sorting is
  // visible.
  AddProcess(0x80000000u, "com.example.high", false, true);
  const AudioObjectID idle = AddProcess(5, "com.example.idle", false, false);
  AddProcess(300, nullptr, true, true);
  // The last two bytes are one UTF-8 character, which must come through unchanged.
  AddProcess(7, "com.example.caf\xC3\xA9", true, false);

  const auto list = MacAudioMonitor::ReadSnapshot(nullptr);
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0], (ProcessAudioActivity{7, "com.example.caf\xC3\xA9", true, false}));
  EXPECT_EQ((*list)[1], (ProcessAudioActivity{300, "", true, true}));
  EXPECT_EQ((*list)[2], (ProcessAudioActivity{0x80000000u, "com.example.high", false, true}));
  // An idle process is skipped before its bundle identifier is read.
  EXPECT_EQ(Calls(idle, kAudioProcessPropertyBundleID, Operation::kGetData), 0u);
}

// Two ways to lose a name: the string exists but cannot be converted, or the property read fails.
// Either way the process stays in the list with an empty name, unlike a failed read of its id or
// running state, which drops it.
TEST_F(SnapshotTest, NamesThatCannotBeReadAreEmptyAndEveryNameIsReleased) {
  audio::ProcessSpec unconvertible;
  unconvertible.pid = 1;
  unconvertible.bundleId = "com.example.broken";
  unconvertible.bundleIdConvertible = false;
  unconvertible.output = true;
  audio::AddProcess(unconvertible);
  const AudioObjectID failing = AddProcess(2, "com.example.failing", true, false);
  audio::InjectFailure(failing, kAudioProcessPropertyBundleID, Operation::kGetData, kAudioHardwareUnspecifiedError);
  AddProcess(3, "com.example.fine", true, false);

  // Taken after the processes are added, so only objects that ReadSnapshot creates and fails to
  // release can change the count.
  const long liveBefore = macsim::control::LiveObjectCount();
  const auto list = MacAudioMonitor::ReadSnapshot(nullptr);
  EXPECT_EQ(macsim::control::LiveObjectCount(), liveBefore);
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].processName, "");
  EXPECT_EQ((*list)[1].processName, "");
  EXPECT_EQ((*list)[2].processName, "com.example.fine");
}

// The set holds audio object ids, not process ids. The process that only plays is listed as active
// but must stay out of the set.
TEST_F(SnapshotTest, CapturingProcessObjectsGoIntoTheSet) {
  const AudioObjectID capturing = AddProcess(20, "a", true, false);
  AddProcess(21, "b", false, true);
  const AudioObjectID both = AddProcess(22, "c", true, true);
  std::set<AudioObjectID> inputProcesses;
  ASSERT_TRUE(MacAudioMonitor::ReadSnapshot(&inputProcesses).has_value());
  EXPECT_EQ(inputProcesses, (std::set<AudioObjectID>{capturing, both}));
}

// A process object whose properties cannot be read is left out, whatever
// the failure: gone since the list was read ('!obj'), or odd ('who?', 'what',
// a missing property). The others are still listed.
TEST_F(SnapshotTest, AProcessWhosePropertiesCannotBeReadIsLeftOut) {
  for (const OSStatus status : {kAudioHardwareBadObjectError, kAudioHardwareUnknownPropertyError,
                                kAudioHardwareUnspecifiedError}) {
    for (AudioObjectPropertySelector selector :
         {kAudioProcessPropertyPID, kAudioProcessPropertyIsRunningInput, kAudioProcessPropertyIsRunningOutput}) {
      SCOPED_TRACE(testing::Message() << "status " << status << ", selector " << selector);
      // Each of the nine combinations starts from a fresh machine, so an injected failure cannot
      // reach the next one.
      macsim::control::Reset();
      AddProcess(1, "a", true, false);
      const AudioObjectID second = AddProcess(2, "b", true, false);
      AddProcess(3, "c", false, true);
      audio::InjectFailure(second, selector, Operation::kGetData, status);
      std::set<AudioObjectID> capturing;
      const auto list = MacAudioMonitor::ReadSnapshot(&capturing);
      ASSERT_TRUE(list.has_value());
      ASSERT_EQ(list->size(), 2u);
      EXPECT_EQ((*list)[0].processId, 1u);
      EXPECT_EQ((*list)[1].processId, 3u);
      // The process is set up as capturing, so even when only its process id or output state is
      // unreadable it must not be recorded as a capturing object.
      EXPECT_EQ(capturing.count(second), 0u);
      // Repeats the read through the public interface. It still expects two entries, so the
      // injected failure has to outlast the first read.
      EXPECT_EQ(CreateAudioMonitor()->GetSnapshot().size(), 2u);
    }
  }
}

// A size of 0 is a complete answer: it yields an empty list, not a missing one, with no data read
// and no retry.
TEST_F(SnapshotTest, AnEmptyProcessObjectListIsOneSizeQuery) {
  const auto list = MacAudioMonitor::ReadSnapshot(nullptr);
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->empty());
  EXPECT_EQ(Calls(kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList, Operation::kGetSize), 1u);
  EXPECT_EQ(Calls(kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList, Operation::kGetData), 0u);
}

// Each case scripts the first attempts of an id-list read; the list holds two
// devices (8 bytes).
struct IdListCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture and may use only
  // constants and globals.
  void (*script)();
  bool succeeds;
  // How many ids are expected, counted from the front of the device list. It must not exceed the
  // two devices the test adds.
  size_t ids;
  // Equals the number of attempts made, because each attempt starts with a size query.
  uint64_t sizeQueries;
};

constexpr AudioObjectPropertySelector kDevices = kAudioHardwarePropertyDevices;

// A read gets three attempts, so two failures still succeed with 3 size queries and three failures
// give no list. Returning 12 bytes when 8 were asked for is rejected and retried, making 2
// queries. Returning 4 is accepted as a shorter list of one id, without a retry.
const IdListCase kIdListCases[] = {
    {"clean read", [] {}, true, 2, 1},
    {"size query fails twice",
     [] { audio::InjectFailure(kAudioObjectSystemObject, kDevices, Operation::kGetSize, kAudioHardwareUnspecifiedError, 2); },
     true, 2, 3},
    {"size query fails three times",
     [] { audio::InjectFailure(kAudioObjectSystemObject, kDevices, Operation::kGetSize, kAudioHardwareUnspecifiedError, 3); },
     false, 0, 3},
    {"size not a multiple of 4 twice", [] { audio::SetReportedSize(kAudioObjectSystemObject, kDevices, 6, 2); }, true, 2, 3},
    {"size not a multiple of 4 three times", [] { audio::SetReportedSize(kAudioObjectSystemObject, kDevices, 6, 3); },
     false, 0, 3},
    {"data read fails three times",
     [] { audio::InjectFailure(kAudioObjectSystemObject, kDevices, Operation::kGetData, kAudioHardwareUnspecifiedError, 3); },
     false, 0, 3},
    {"returned size larger than asked", [] { audio::SetReturnedSize(kAudioObjectSystemObject, kDevices, 12, 1); }, true, 2, 2},
    {"returned size not a multiple of 4", [] { audio::SetReturnedSize(kAudioObjectSystemObject, kDevices, 6, 3); }, false, 0, 3},
    {"short read", [] { audio::SetReturnedSize(kAudioObjectSystemObject, kDevices, 4, 1); }, true, 1, 1},
    {"size 0 ends at once", [] { audio::SetReportedSize(kAudioObjectSystemObject, kDevices, 0, 1); }, true, 0, 1},
};

TEST_F(SnapshotTest, IdListReadRules) {
  for (const IdListCase& c : kIdListCases) {
    SCOPED_TRACE(c.name);
    macsim::control::Reset();
    const AudioObjectID first = audio::AddDevice({});
    const AudioObjectID second = audio::AddDevice({});
    // Runs after Reset and after the devices exist, so the scripted failures meet a list of 8
    // bytes and nothing carries over from the previous case.
    c.script();
    const auto ids = MacAudioMonitor::SystemObjectIds(kDevices);
    ASSERT_EQ(ids.has_value(), c.succeeds);
    if (c.succeeds) {
      const std::vector<AudioObjectID> all{first, second};
      EXPECT_EQ(*ids, std::vector<AudioObjectID>(all.begin(), all.begin() + c.ids));
    }
    EXPECT_EQ(Calls(kAudioObjectSystemObject, kDevices, Operation::kGetSize), c.sizeQueries);
  }
}

// The raw id list keeps the order in which the objects were added, 900 before 100, while
// ReadSnapshot sorts by process id and so reverses them.
TEST_F(SnapshotTest, RecordsKeepTheHardwareOrderOfIdsButComeOutSortedByProcessId) {
  const AudioObjectID a = AddProcess(900, "a", true, false);
  const AudioObjectID b = AddProcess(100, "b", true, false);
  const auto ids = MacAudioMonitor::SystemObjectIds(kAudioHardwarePropertyProcessObjectList);
  ASSERT_TRUE(ids.has_value());
  EXPECT_EQ(*ids, (std::vector<AudioObjectID>{a, b}));
  const auto list = MacAudioMonitor::ReadSnapshot(nullptr);
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ((*list)[0].processId, 100u);
  EXPECT_EQ((*list)[1].processId, 900u);
}

}  // namespace
