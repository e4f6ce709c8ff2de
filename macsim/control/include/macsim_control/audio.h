// The audio hardware layer: process objects, devices, failures and counters.
// Every change notifies the listeners registered for the properties it
// changes, on their queues, unless `notify` is false (a change the hardware
// layer keeps to itself, which only a poll can find).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "macsim/CoreAudio.h"

namespace macsim::control::audio {

struct ProcessSpec {
  uint32_t pid = 0;
  std::optional<std::string> bundleId;  // absent: the process reports none
  bool bundleIdConvertible = true;      // false: a string with no UTF-8 form
  bool input = false;
  bool output = false;
  // Which of the running properties the object has ('pir?', 'piri', 'piro').
  bool hasIsRunning = true;
  bool hasIsRunningInput = true;
  bool hasIsRunningOutput = true;
};

struct DeviceSpec {
  uint32_t inputStreams = 0;
  bool runningSomewhere = false;
};

// Process objects and devices are listed in the order they were added.
AudioObjectID AddProcess(const ProcessSpec& description, bool notify = true);
void RemoveProcess(AudioObjectID process, bool notify = true);
void SetProcessInput(AudioObjectID process, bool input, bool notify = true);
void SetProcessOutput(AudioObjectID process, bool output, bool notify = true);
void SetProcessBundleId(AudioObjectID process, std::optional<std::string> bundleId, bool convertible = true);

AudioObjectID AddDevice(const DeviceSpec& description, bool notify = true);
void RemoveDevice(AudioObjectID device, bool notify = true);
void SetDeviceRunningSomewhere(AudioObjectID device, bool running, bool notify = true);
void SetDeviceInputStreams(AudioObjectID device, uint32_t streams, bool notify = true);

// An older system has no process object list at all.
void SetProcessObjectListSupported(bool supported);

// Runs the listeners of a property as if it had changed.
void Notify(AudioObjectID object, AudioObjectPropertySelector selector);

// The audio service restarts: every listener registration is dropped (its
// queue released), every process object and device gets a new id, and the
// listeners that were registered for 'srst' on the system object hear of it.
// Answers the renumbering, old id to new id.
std::vector<std::pair<AudioObjectID, AudioObjectID>> RestartService();

// An option, off by default: an id list that grew between the size query and
// the read answers '!siz' instead of the part that fits (what a Mac does then
// is not documented; this lets a test take the failing path).
void SetGrownListAnswersBadSize(bool enabled);

// An option, 0 by default: every call to the hardware layer (has, size,
// data, listener added or removed) takes this long before it answers, as a
// Mac's calls cost a round trip to the audio server (tens of microseconds).
// For measuring what runs on the caller's thread; 0 after a reset.
void SetCallCost(int64_t nanoseconds);

enum class Operation { kHasProperty, kGetSize, kGetData, kAddListener, kRemoveListener };

constexpr AudioObjectID kAnyObject = 0xFFFFFFFFu;
constexpr int kAlways = -1;

// The next `times` calls of the operation on that property fail with the
// status (kHasProperty answers false). kAnyObject matches every object.
void InjectFailure(AudioObjectID object, AudioObjectPropertySelector selector, Operation operation,
                   OSStatus status, int times = kAlways);
// The size query answers `size` instead of the true size.
void SetReportedSize(AudioObjectID object, AudioObjectPropertySelector selector, uint32_t size,
                     int times = kAlways);
// A data read reports `size` bytes written: fewer than asked is a short read
// (only that many bytes are written), more than asked is a lying read.
void SetReturnedSize(AudioObjectID object, AudioObjectPropertySelector selector, uint32_t size,
                     int times = kAlways);

// Calls of an operation on a property so far.
uint64_t CallCount(AudioObjectID object, AudioObjectPropertySelector selector, Operation operation);

struct Listener {
  AudioObjectID object;
  AudioObjectPropertySelector selector;
  AudioObjectPropertyScope scope;
  AudioObjectPropertyElement element;
};
// The listener registrations in place now, in registration order.
std::vector<Listener> Listeners();

}  // namespace macsim::control::audio
