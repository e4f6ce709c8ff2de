// The simulated audio hardware layer: the system object, process objects and
// devices, their properties, listener registrations and scripted failures.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "../dispatch/queue.h"
#include "../object.h"
#include "../reset.h"
#include "macsim_control/audio.h"

namespace macsim::audio {
namespace {

using control::audio::DeviceSpec;
using control::audio::Operation;
using control::audio::ProcessSpec;

// Answers property reads and listener registrations from one in-memory table of audio objects, and
// lets control functions change that table. Each C entry point rejects null arguments, spends the
// call cost, takes the mutex, counts the call and takes a scripted failure before it looks at the
// real state. Control functions change the table under the same mutex and queue listener runs
// before releasing it. Functions ending in Locked expect the caller to hold that mutex, which is
// not recursive. Listener blocks go through dispatch_async to the queue they were registered with,
// so they may call back into this interface.
constexpr AudioObjectID kFirstObjectId = 100;

// One listener. A value-initialized Registration has a null queue, which removal uses as its sign
// that nothing matched, since a registered one always has a queue.
struct Registration {
  AudioObjectID object;
  AudioObjectPropertyAddress address;
  dispatch_queue_t queue;  // retained while registered
  AudioObjectPropertyListenerBlock block;
};

// A scripted deviation from the truth for one property and operation.
struct Quirk {
  // May be kAnyObject, which matches a call on any object; the selector and operation must still
  // match exactly.
  AudioObjectID object;
  AudioObjectPropertySelector selector;
  Operation operation;
  int32_t value;  // a status for failures, a byte size for size quirks
  int remaining;  // kAlways, or how many more calls it applies to
};

// kFailure replaces the whole answer with a status. kReportedSize alters only what the size query
// says, and kReturnedSize only the byte count handed back after a read, not the bytes copied.
enum class QuirkKind { kFailure, kReportedSize, kReturnedSize };

// The maps answer lookups by id, and the order vectors supply the id lists in the order of
// addition. Each id must be in both or in neither, or a list would name an object that answers as
// missing.
struct Hardware {
  std::mutex mutex;
  std::map<AudioObjectID, ProcessSpec> processes;
  std::map<AudioObjectID, DeviceSpec> devices;
  std::vector<AudioObjectID> processOrder;
  std::vector<AudioObjectID> deviceOrder;
  // Shared by processes and devices, so one id never names both: a process added first gets 100, a
  // device added next gets 101. Removing an object does not free its id; only a reset starts the
  // count again.
  AudioObjectID nextId = kFirstObjectId;
  bool processListSupported = true;
  bool grownListAnswersBadSize = false;
  std::map<QuirkKind, std::vector<Quirk>> quirks;
  std::map<std::tuple<AudioObjectID, AudioObjectPropertySelector, Operation>, uint64_t> calls;
  std::vector<Registration> registrations;
};

Hardware& State() {
  static Hardware* hardware = new Hardware();  // outlives every queue and static destructor
  return *hardware;
}

// Takes a quirk that applies to the call, if any, using up one of its times.
std::optional<int32_t> TakeQuirkLocked(Hardware& hw, QuirkKind kind, AudioObjectID object,
                                       AudioObjectPropertySelector selector, Operation operation) {
  // Quirks are tried in the order they were added, and only the first match is used. A later one
  // for the same call waits until the earlier one is used up.
  auto& list = hw.quirks[kind];
  for (auto it = list.begin(); it != list.end(); ++it) {
    if ((it->object != control::audio::kAnyObject && it->object != object) || it->selector != selector ||
        it->operation != operation) {
      continue;
    }
    // Copied first, because erasing the entry below would leave the iterator dangling.
    const int32_t value = it->value;
    // With remaining at 2, the first call leaves 1 and the second reaches 0 and erases the quirk,
    // so the third call gets the true answer. A kAlways quirk is never counted down.
    if (it->remaining != control::audio::kAlways && --it->remaining == 0) list.erase(it);
    return value;
  }
  return std::nullopt;
}

enum class Kind { kNone, kScalar, kIdList, kString };

// What the property at an address holds: its kind and, for scalars and id
// lists, its value. Scopes are checked strictly so a wrong address fails.
struct Value {
  Kind kind = Kind::kNone;
  uint32_t scalar = 0;
  std::vector<AudioObjectID> ids;
  // Set only for kString. It points into the process map, so it may be used only while the mutex
  // is held.
  const ProcessSpec* process = nullptr;
};

// Returns kNone both for an unknown object and for a property the object lacks. Callers that must
// tell the two apart ask ObjectExistsLocked first.
Value ReadLocked(const Hardware& hw, AudioObjectID object, const AudioObjectPropertyAddress& address) {
  Value value;
  if (address.mElement != kAudioObjectPropertyElementMain) return value;
  const bool global = address.mScope == kAudioObjectPropertyScopeGlobal;
  if (object == kAudioObjectSystemObject) {
    if (!global) return value;
    if (address.mSelector == kAudioHardwarePropertyProcessObjectList && hw.processListSupported) {
      value.kind = Kind::kIdList;
      value.ids = hw.processOrder;
    } else if (address.mSelector == kAudioHardwarePropertyDevices) {
      value.kind = Kind::kIdList;
      value.ids = hw.deviceOrder;
    } else if (address.mSelector == kAudioHardwarePropertyServiceRestarted) {
      // The scalar stays 0. What matters is that the kind is not kNone, so that the property
      // exists and a listener for it is accepted.
      value.kind = Kind::kScalar;
    }
    return value;
  }
  if (auto process = hw.processes.find(object); process != hw.processes.end()) {
    const ProcessSpec& p = process->second;
    if (!global) return value;
    // Assumed for every selector; the branches below change it to kNone or kString where that does
    // not hold.
    value.kind = Kind::kScalar;
    switch (address.mSelector) {
      case kAudioProcessPropertyPID: value.scalar = p.pid; break;
      case kAudioProcessPropertyIsRunning:
        // A process can be described as lacking this property. The scalar is still filled in
        // below, but readers ignore it once the kind is kNone.
        if (!p.hasIsRunning) value.kind = Kind::kNone;
        // Derived, not stored: a process runs if it has input or output. ChangeProcess relies on
        // the same rule to decide when to announce a change.
        value.scalar = (p.input || p.output) ? 1 : 0;
        break;
      case kAudioProcessPropertyIsRunningInput:
        if (!p.hasIsRunningInput) value.kind = Kind::kNone;
        value.scalar = p.input ? 1 : 0;
        break;
      case kAudioProcessPropertyIsRunningOutput:
        if (!p.hasIsRunningOutput) value.kind = Kind::kNone;
        value.scalar = p.output ? 1 : 0;
        break;
      case kAudioProcessPropertyBundleID:
        value.kind = Kind::kString;
        value.process = &p;
        break;
      default: value.kind = Kind::kNone;
    }
    return value;
  }
  if (auto device = hw.devices.find(object); device != hw.devices.end()) {
    const DeviceSpec& d = device->second;
    if (address.mSelector == kAudioDevicePropertyDeviceIsRunningSomewhere && global) {
      value.kind = Kind::kScalar;
      value.scalar = d.runningSomewhere ? 1 : 0;
    } else if (address.mSelector == kAudioDevicePropertyStreams) {
      // The property exists in every scope, but only the input and global scopes list streams; in
      // the output scope it is an empty list of size 0, not an error.
      value.kind = Kind::kIdList;
      if (address.mScope == kAudioObjectPropertyScopeInput || global) {
        // Stream ids are built from the device id: device 101 with two input streams lists 101001
        // and 101002. They are not entered in the object tables.
        for (uint32_t i = 0; i < d.inputStreams; ++i) value.ids.push_back(object * 1000 + i + 1);
      }
    }
  }
  return value;
}

// Lets callers answer "bad object" before "unknown property", which ReadLocked alone cannot
// separate.
bool ObjectExistsLocked(const Hardware& hw, AudioObjectID object) {
  return object == kAudioObjectSystemObject || hw.processes.count(object) != 0 || hw.devices.count(object) != 0;
}

// The size a reader's buffer needs: three ids take 12 bytes. For a string it is the size of the
// reference, whatever the length of the text.
uint32_t ByteSize(const Value& value) {
  switch (value.kind) {
    case Kind::kScalar: return 4;
    case Kind::kIdList: return static_cast<uint32_t>(value.ids.size() * sizeof(AudioObjectID));
    case Kind::kString: return sizeof(CFStringRef);
    case Kind::kNone: return 0;
  }
  return 0;
}

// The map entry starts at 0 on first use. Entry points count before they look for a quirk, so
// calls that fail by script or name a missing object are counted too.
void CountLocked(Hardware& hw, AudioObjectID object, AudioObjectPropertySelector selector, Operation operation) {
  ++hw.calls[{object, selector, operation}];
}

// What each call to the hardware layer costs before it answers, in
// nanoseconds: 0 by default (answers at once), or what a test sets to stand
// for a Mac's round trip to the audio server. Spent busy, outside the
// lock, since sleeps that short overshoot by far.
std::atomic<int64_t> g_callCostNanoseconds{0};

void SpendCallCost() {
  const int64_t cost = g_callCostNanoseconds.load();
  if (cost <= 0) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(cost);
  while (std::chrono::steady_clock::now() < until) {
  }
}

// Queues a run of every listener registered for one of the changed
// properties on its queue, as the hardware layer does after a change. Like
// the real one it coalesces: each run carries every address of the change,
// the one the listener registered for first, the others after it.
void NotifyLocked(Hardware& hw, AudioObjectID object, const std::vector<AudioObjectPropertySelector>& selectors) {
  for (const Registration& r : hw.registrations) {
    // Only object and selector are compared. A listener registered for the input scope is
    // therefore also run for a change announced by selector alone.
    if (r.object != object || std::find(selectors.begin(), selectors.end(), r.address.mSelector) == selectors.end()) {
      continue;
    }
    // If an idle process starts input, the changed selectors are IsRunningInput and IsRunning. A
    // listener for IsRunning gets two addresses, IsRunning first in its own scope and element,
    // then IsRunningInput in the global scope.
    std::vector<AudioObjectPropertyAddress> addresses{r.address};
    for (const AudioObjectPropertySelector selector : selectors) {
      if (selector != r.address.mSelector) {
        addresses.push_back({selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain});
      }
    }
    // The queued run captures copies of the block and the addresses, because it happens after this
    // function returns, when the registration may already be gone.
    AudioObjectPropertyListenerBlock block = r.block;
    dispatch_async(r.queue, [block, addresses] { (*block)(static_cast<UInt32>(addresses.size()), addresses.data()); });
  }
}

void NotifyLocked(Hardware& hw, AudioObjectID object, AudioObjectPropertySelector selector) {
  NotifyLocked(hw, object, std::vector<AudioObjectPropertySelector>{selector});
}

// A removal must name the same queue and block as the registration, not just the same property,
// since several listeners can share one address.
bool SameRegistration(const Registration& r, AudioObjectID object, const AudioObjectPropertyAddress& address,
                      dispatch_queue_t queue, const AudioObjectPropertyListenerBlock& block) {
  return r.object == object && r.address.mSelector == address.mSelector && r.address.mScope == address.mScope &&
         r.address.mElement == address.mElement && r.queue == queue && r.block == block;
}

// Initialized only for its side effect of registering the reset. Numbering restarts at 100, so an
// id kept from before a reset may name a different object afterwards.
const bool g_registered = RegisterReset([] {
  Hardware& hw = State();
  std::lock_guard<std::mutex> lock(hw.mutex);
  hw.processes.clear();
  hw.devices.clear();
  hw.processOrder.clear();
  hw.deviceOrder.clear();
  hw.nextId = kFirstObjectId;
  hw.processListSupported = true;
  hw.grownListAnswersBadSize = false;
  hw.quirks.clear();
  hw.calls.clear();
  g_callCostNanoseconds.store(0);
});

}  // namespace
}  // namespace macsim::audio

using macsim::audio::State;
using macsim::control::audio::Operation;

extern "C" Boolean AudioObjectHasProperty(AudioObjectID object, const AudioObjectPropertyAddress* address) {
  using namespace macsim::audio;
  if (address == nullptr) return false;
  // Spent before the lock is taken, so calls from several threads wait side by side instead of one
  // after another.
  SpendCallCost();
  Hardware& hw = State();
  std::lock_guard<std::mutex> lock(hw.mutex);
  CountLocked(hw, object, address->mSelector, Operation::kHasProperty);
  // This call has no status to return, so any scripted failure becomes false and its value is
  // dropped.
  if (TakeQuirkLocked(hw, QuirkKind::kFailure, object, address->mSelector, Operation::kHasProperty)) return false;
  return ReadLocked(hw, object, *address).kind != Kind::kNone;
}

extern "C" OSStatus AudioObjectGetPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                                   UInt32, const void*, UInt32* outDataSize) {
  using namespace macsim::audio;
  if (address == nullptr || outDataSize == nullptr) return kAudioHardwareIllegalOperationError;
  SpendCallCost();
  Hardware& hw = State();
  std::lock_guard<std::mutex> lock(hw.mutex);
  CountLocked(hw, object, address->mSelector, Operation::kGetSize);
  // Tests whether a quirk was found, not whether its status is an error. A scripted status of 0
  // still ends the call here, with the output left unwritten.
  if (auto status = TakeQuirkLocked(hw, QuirkKind::kFailure, object, address->mSelector, Operation::kGetSize)) {
    return *status;
  }
  if (!ObjectExistsLocked(hw, object)) return kAudioHardwareBadObjectError;
  const Value value = ReadLocked(hw, object, *address);
  if (value.kind == Kind::kNone) return kAudioHardwareUnknownPropertyError;
  // Taken only once the property is known to exist, so calls that fail earlier do not use up its
  // times.
  const auto reported = TakeQuirkLocked(hw, QuirkKind::kReportedSize, object, address->mSelector, Operation::kGetSize);
  *outDataSize = reported ? static_cast<UInt32>(*reported) : ByteSize(value);
  return kAudioHardwareNoError;
}

extern "C" OSStatus AudioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                               UInt32, const void*, UInt32* ioDataSize, void* outData) {
  using namespace macsim::audio;
  if (address == nullptr || ioDataSize == nullptr || outData == nullptr) return kAudioHardwareIllegalOperationError;
  SpendCallCost();
  Hardware& hw = State();
  std::lock_guard<std::mutex> lock(hw.mutex);
  CountLocked(hw, object, address->mSelector, Operation::kGetData);
  if (auto status = TakeQuirkLocked(hw, QuirkKind::kFailure, object, address->mSelector, Operation::kGetData)) {
    return *status;
  }
  if (!ObjectExistsLocked(hw, object)) return kAudioHardwareBadObjectError;
  const Value value = ReadLocked(hw, object, *address);
  if (value.kind == Kind::kNone) return kAudioHardwareUnknownPropertyError;
  // Read before anything is written, because the same variable later carries the result. On every
  // error return it keeps the caller's value.
  const UInt32 capacity = *ioDataSize;
  UInt32 written = 0;
  switch (value.kind) {
    case Kind::kScalar:
      if (capacity < 4) return kAudioHardwareBadPropertySizeError;
      std::memcpy(outData, &value.scalar, 4);
      written = 4;
      break;
    case Kind::kIdList: {
      // Decides what happens when the list no longer fits. For five ids and a 12-byte buffer, the
      // call either fails here or, with the flag off, copies the first three and reports 12.
      if (hw.grownListAnswersBadSize && value.ids.size() * sizeof(AudioObjectID) > capacity) {
        return kAudioHardwareBadPropertySizeError;
      }
      const size_t count = std::min<size_t>(value.ids.size(), capacity / sizeof(AudioObjectID));
      // An empty vector may have a null data pointer, which memcpy must not be given even for zero
      // bytes.
      if (count > 0) std::memcpy(outData, value.ids.data(), count * sizeof(AudioObjectID));
      written = static_cast<UInt32>(count * sizeof(AudioObjectID));
      break;
    }
    case Kind::kString: {
      if (capacity < sizeof(CFStringRef)) return kAudioHardwareBadPropertySizeError;
      // A process without a bundle id is not an error: the reader gets success, a full-size result
      // and a null string, and must check for null.
      CFStringRef name = nullptr;
      if (value.process->bundleId) {
        name = new __CFString(*value.process->bundleId, value.process->bundleIdConvertible);
      }
      std::memcpy(outData, &name, sizeof(name));  // the reader owns the string
      written = sizeof(CFStringRef);
      break;
    }
    // Already returned above; listed so that the switch covers every kind.
    case Kind::kNone: break;
  }
  // The data is already in the buffer, so only the count changes: with three ids copied and a
  // quirk of 8, the buffer holds 12 bytes and the caller is told 8.
  if (auto returned = TakeQuirkLocked(hw, QuirkKind::kReturnedSize, object, address->mSelector, Operation::kGetData)) {
    written = static_cast<UInt32>(*returned);
  }
  *ioDataSize = written;
  return kAudioHardwareNoError;
}

OSStatus AudioObjectAddPropertyListenerBlock(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                             dispatch_queue_t queue, AudioObjectPropertyListenerBlock block) {
  using namespace macsim::audio;
  if (address == nullptr || queue == nullptr || !block) return kAudioHardwareIllegalOperationError;
  SpendCallCost();
  Hardware& hw = State();
  std::lock_guard<std::mutex> lock(hw.mutex);
  CountLocked(hw, object, address->mSelector, Operation::kAddListener);
  if (auto status = TakeQuirkLocked(hw, QuirkKind::kFailure, object, address->mSelector, Operation::kAddListener)) {
    return *status;
  }
  if (!ObjectExistsLocked(hw, object)) return kAudioHardwareBadObjectError;
  // Only a property that can be read now can be listened to, so the wrong scope or an unsupported
  // process list is refused here.
  if (ReadLocked(hw, object, *address).kind == Kind::kNone) return kAudioHardwareUnknownPropertyError;
  // Balanced by the Release in AudioObjectRemovePropertyListenerBlock or RestartService. Nothing
  // looks for duplicates: registering the same listener twice gives two runs per change and takes
  // two removals.
  queue->Retain();
  hw.registrations.push_back(Registration{object, *address, queue, std::move(block)});
  return kAudioHardwareNoError;
}

OSStatus AudioObjectRemovePropertyListenerBlock(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                                dispatch_queue_t queue, AudioObjectPropertyListenerBlock block) {
  using namespace macsim::audio;
  if (address == nullptr || queue == nullptr || !block) return kAudioHardwareIllegalOperationError;
  SpendCallCost();
  Hardware& hw = State();
  // Declared outside the locked block so that the queue reference and the block it takes over are
  // dropped after the mutex is released.
  Registration removed{};
  OSStatus status = kAudioHardwareNoError;
  {
    std::lock_guard<std::mutex> lock(hw.mutex);
    CountLocked(hw, object, address->mSelector, Operation::kRemoveListener);
    // A scripted failure returns before the search, so the registration stays in place and its
    // listener keeps running.
    if (auto status =
            TakeQuirkLocked(hw, QuirkKind::kFailure, object, address->mSelector, Operation::kRemoveListener)) {
      return *status;
    }
    auto it = std::find_if(hw.registrations.begin(), hw.registrations.end(),
                           [&](const Registration& r) { return SameRegistration(r, object, *address, queue, block); });
    if (it != hw.registrations.end()) {
      // Takes over the reference held by the registration, so it is released exactly once, below.
      // A null queue afterwards means that no registration matched.
      removed = std::move(*it);
      hw.registrations.erase(it);
    }
    // An object that is gone answers so, and takes its registration with it
    // ("no object with given ID" in the system log).
    if (!ObjectExistsLocked(hw, object)) status = kAudioHardwareBadObjectError;
    else if (removed.queue == nullptr) status = kAudioHardwareIllegalOperationError;
  }
  // Dropping the queue may end its thread: never under the hardware lock.
  if (removed.queue != nullptr) removed.queue->Release();
  return status;
}

namespace macsim::control::audio {
namespace {

using macsim::audio::Hardware;
using macsim::audio::NotifyLocked;
using macsim::audio::QuirkKind;
using macsim::audio::Registration;

void AddQuirk(QuirkKind kind, AudioObjectID object, AudioObjectPropertySelector selector, Operation operation,
              int32_t value, int times) {
  // A count of 0 must not be stored: TakeQuirkLocked erases an entry when its countdown arrives at
  // 0, and one that starts there would step past it.
  if (times == 0) return;
  Hardware& hw = State();
  std::lock_guard<std::mutex> lock(hw.mutex);
  hw.quirks[kind].push_back(macsim::audio::Quirk{object, selector, operation, value, times});
}

// Applies a change under the lock and announces the selectors that the callback returns. The
// callback must not call anything that takes the mutex, or it would deadlock. An unknown process
// is ignored.
template <typename Change>
void ChangeProcess(AudioObjectID process, bool notify, Change change) {
  Hardware& hw = State();
  std::lock_guard<std::mutex> lock(hw.mutex);
  auto it = hw.processes.find(process);
  if (it == hw.processes.end()) return;
  ProcessSpec& description = it->second;
  const bool wasRunning = description.input || description.output;
  std::vector<AudioObjectPropertySelector> changed = change(description);
  // Turning input on while output is already on leaves IsRunning as it was, so only the input
  // selector is announced; from idle, both are.
  if (wasRunning != (description.input || description.output)) changed.push_back(kAudioProcessPropertyIsRunning);
  if (notify && !changed.empty()) NotifyLocked(hw, process, changed);
}

template <typename Change>
void ChangeDevice(AudioObjectID device, bool notify, AudioObjectPropertySelector selector, Change change) {
  Hardware& hw = State();
  std::lock_guard<std::mutex> lock(hw.mutex);
  auto it = hw.devices.find(device);
  if (it == hw.devices.end()) return;
  // The callback returns whether the value differed, so setting a device to the state it already
  // has wakes nobody.
  if (!change(it->second)) return;
  if (notify) NotifyLocked(hw, device, selector);
}

}  // namespace

// The announcement is queued before the lock is released, but a listener that reads the list has
// to wait for that lock and so finds the new process in it.
AudioObjectID AddProcess(const ProcessSpec& description, bool notify) {
  Hardware& hw = State();
  std::lock_guard<std::mutex> lock(hw.mutex);
  const AudioObjectID id = hw.nextId++;
  hw.processes[id] = description;
  hw.processOrder.push_back(id);
  if (notify) NotifyLocked(hw, kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList);
  return id;
}

void RemoveProcess(AudioObjectID process, bool notify) {
  Hardware& hw = State();
  std::lock_guard<std::mutex> lock(hw.mutex);
  // Removing an unknown id changes and announces nothing. Listeners on a removed process stay
  // registered until they are removed or the service restarts.
  if (hw.processes.erase(process) == 0) return;
  hw.processOrder.erase(std::remove(hw.processOrder.begin(), hw.processOrder.end(), process), hw.processOrder.end());
  if (notify) NotifyLocked(hw, kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList);
}

void SetProcessInput(AudioObjectID process, bool input, bool notify) {
  ChangeProcess(process, notify, [input](ProcessSpec& description) {
    std::vector<AudioObjectPropertySelector> changed;
    // Compared before the assignment below, which would otherwise hide the difference. With no
    // change the list stays empty and ChangeProcess announces nothing.
    if (description.input != input) changed.push_back(kAudioProcessPropertyIsRunningInput);
    description.input = input;
    return changed;
  });
}

void SetProcessOutput(AudioObjectID process, bool output, bool notify) {
  ChangeProcess(process, notify, [output](ProcessSpec& description) {
    std::vector<AudioObjectPropertySelector> changed;
    if (description.output != output) changed.push_back(kAudioProcessPropertyIsRunningOutput);
    description.output = output;
    return changed;
  });
}

void SetProcessBundleId(AudioObjectID process, std::optional<std::string> bundleId, bool convertible) {
  // Capturing by reference works because ChangeProcess runs the callback at most once, before it
  // returns. Unlike the input and output setters, this one announces even when the id is the same
  // as before.
  ChangeProcess(process, true, [&](ProcessSpec& description) {
    description.bundleId = std::move(bundleId);
    description.bundleIdConvertible = convertible;
    return std::vector<AudioObjectPropertySelector>{kAudioProcessPropertyBundleID};
  });
}

AudioObjectID AddDevice(const DeviceSpec& description, bool notify) {
  Hardware& hw = State();
  std::lock_guard<std::mutex> lock(hw.mutex);
  const AudioObjectID id = hw.nextId++;
  hw.devices[id] = description;
  hw.deviceOrder.push_back(id);
  if (notify) NotifyLocked(hw, kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
  return id;
}

void RemoveDevice(AudioObjectID device, bool notify) {
  Hardware& hw = State();
  std::lock_guard<std::mutex> lock(hw.mutex);
  if (hw.devices.erase(device) == 0) return;
  // The order vector must follow the map, or the device list would go on naming an id that answers
  // as a bad object.
  hw.deviceOrder.erase(std::remove(hw.deviceOrder.begin(), hw.deviceOrder.end(), device), hw.deviceOrder.end());
  if (notify) NotifyLocked(hw, kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
}

void SetDeviceRunningSomewhere(AudioObjectID device, bool running, bool notify) {
  ChangeDevice(device, notify, kAudioDevicePropertyDeviceIsRunningSomewhere, [running](DeviceSpec& description) {
    const bool changed = description.runningSomewhere != running;
    description.runningSomewhere = running;
    return changed;
  });
}

void SetDeviceInputStreams(AudioObjectID device, uint32_t streams, bool notify) {
  // The change is announced for the selector alone, so listeners in the input scope hear of it as
  // well as those in the global scope.
  ChangeDevice(device, notify, kAudioDevicePropertyStreams, [streams](DeviceSpec& description) {
    const bool changed = description.inputStreams != streams;
    description.inputStreams = streams;
    return changed;
  });
}

// When false, the process list answers as an unknown property, but the process objects themselves
// can still be read by id. The switch announces nothing.
void SetProcessObjectListSupported(bool supported) {
  Hardware& hw = State();
  std::lock_guard<std::mutex> lock(hw.mutex);
  hw.processListSupported = supported;
}

// Announces a change without making one, and does not check that the object exists; listeners read
// the state as it stands.
void Notify(AudioObjectID object, AudioObjectPropertySelector selector) {
  Hardware& hw = State();
  std::lock_guard<std::mutex> lock(hw.mutex);
  NotifyLocked(hw, object, selector);
}

// Gives every process and then every device a new id and drops all registrations. With processes
// 100 and 101, device 102 and nextId 103, it returns the pairs 100 to 103, 101 to 104 and 102 to
// 105. Quirks and call counts stay under the old ids, so a quirk for one object stops matching
// while one for kAnyObject still applies.
std::vector<std::pair<AudioObjectID, AudioObjectID>> RestartService() {
  Hardware& hw = State();
  std::vector<Registration> dropped;
  std::vector<std::pair<AudioObjectID, AudioObjectID>> renumbered;
  {
    std::lock_guard<std::mutex> lock(hw.mutex);
    // Empties the live list in one step, yet keeps the queue references here, where the
    // announcement and the final release still need them.
    dropped.swap(hw.registrations);
    std::map<AudioObjectID, ProcessSpec> processes;
    // A reference, so the new number replaces the old one in place and the list keeps its order.
    // The description has to be moved before id is overwritten, since id is the key to the old
    // entry.
    for (AudioObjectID& id : hw.processOrder) {
      renumbered.emplace_back(id, hw.nextId);
      processes[hw.nextId] = std::move(hw.processes[id]);
      id = hw.nextId++;
    }
    hw.processes = std::move(processes);
    std::map<AudioObjectID, DeviceSpec> devices;
    for (AudioObjectID& id : hw.deviceOrder) {
      renumbered.emplace_back(id, hw.nextId);
      devices[hw.nextId] = hw.devices[id];
      id = hw.nextId++;
    }
    hw.devices = std::move(devices);
    // The announcement goes to those who listened for it, though their
    // registrations are gone like every other.
    const AudioObjectPropertyAddress restarted = {kAudioHardwarePropertyServiceRestarted,
                                                  kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    for (const Registration& r : dropped) {
      // The system object keeps its own id through a restart, so this comparison still holds after
      // the renumbering.
      if (r.object != kAudioObjectSystemObject || r.address.mSelector != restarted.mSelector) continue;
      AudioObjectPropertyListenerBlock block = r.block;
      dispatch_async(r.queue, [block, restarted] { (*block)(1, &restarted); });
    }
  }
  // Dropping the queues may end their threads: never under the hardware lock.
  for (const Registration& r : dropped) r.queue->Release();
  return renumbered;
}

// Negative costs become 0. A call reads the cost once when it starts, so a change affects only
// later calls.
void SetCallCost(int64_t nanoseconds) { macsim::audio::g_callCostNanoseconds.store(nanoseconds > 0 ? nanoseconds : 0); }

void SetGrownListAnswersBadSize(bool enabled) {
  Hardware& hw = State();
  std::lock_guard<std::mutex> lock(hw.mutex);
  hw.grownListAnswersBadSize = enabled;
}

// The times argument counts matching calls, including those from other threads; kAlways keeps the
// failure until a reset.
void InjectFailure(AudioObjectID object, AudioObjectPropertySelector selector, Operation operation, OSStatus status,
                   int times) {
  AddQuirk(QuirkKind::kFailure, object, selector, operation, status, times);
}

// The size is stored as a signed value and turned back when taken, which keeps its bits:
// 4294967295 is stored as -1 and reported as 4294967295 again.
void SetReportedSize(AudioObjectID object, AudioObjectPropertySelector selector, uint32_t size, int times) {
  AddQuirk(QuirkKind::kReportedSize, object, selector, Operation::kGetSize, static_cast<int32_t>(size), times);
}

void SetReturnedSize(AudioObjectID object, AudioObjectPropertySelector selector, uint32_t size, int times) {
  AddQuirk(QuirkKind::kReturnedSize, object, selector, Operation::kGetData, static_cast<int32_t>(size), times);
}

uint64_t CallCount(AudioObjectID object, AudioObjectPropertySelector selector, Operation operation) {
  Hardware& hw = State();
  std::lock_guard<std::mutex> lock(hw.mutex);
  // Uses find, not the index operator, so that asking about a call that was never made adds no
  // entry.
  auto it = hw.calls.find({object, selector, operation});
  return it == hw.calls.end() ? 0 : it->second;
}

// A snapshot in order of registration. A listener registered twice appears twice, and the queue
// and block are left out, so the result keeps neither alive.
std::vector<Listener> Listeners() {
  Hardware& hw = State();
  std::lock_guard<std::mutex> lock(hw.mutex);
  std::vector<Listener> listeners;
  for (const auto& r : hw.registrations) {
    listeners.push_back(Listener{r.object, r.address.mSelector, r.address.mScope, r.address.mElement});
  }
  return listeners;
}

}  // namespace macsim::control::audio
