// The monitor's reads: the supported test, id lists of the system object and
// the activity list of the process objects.
#include "monitor_mac.h"

#include <platform/CoreFoundation.h>

#include "audio_properties_mac.h"

namespace {

using audio_properties::GlobalAddress;
using audio_properties::HasProcessObjectList;
using audio_properties::ReadUInt32;

constexpr int kIdListAttempts = 3;

std::string Utf8(CFStringRef string) {
  const CFIndex bound = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8);
  // A bound that cannot be computed gives no room, so the conversion fails.
  const CFIndex bufferSize = bound == kCFNotFound ? 0 : bound + 1;
  std::string buffer(static_cast<size_t>(bufferSize), '\0');
  if (!CFStringGetCString(string, buffer.data(), bufferSize, kCFStringEncodingUTF8)) return {};
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

std::string BundleIdentifier(AudioObjectID process) {
  const AudioObjectPropertyAddress address = GlobalAddress(kAudioProcessPropertyBundleID);
  CFStringRef bundleId = nullptr;
  UInt32 size = sizeof(bundleId);
  if (AudioObjectGetPropertyData(process, &address, 0, nullptr, &size, &bundleId) != kAudioHardwareNoError ||
      bundleId == nullptr) {
    return {};
  }
  std::string name = Utf8(bundleId);
  CFRelease(bundleId);
  return name;
}

}  // namespace

std::unique_ptr<AudioMonitor> CreateAudioMonitor() { return std::make_unique<MacAudioMonitor>(); }

MacAudioMonitor::MacAudioMonitor() : state_(std::make_shared<MacCallbackState>()) {}

bool MacAudioMonitor::IsSupported() { return HasProcessObjectList(); }

std::vector<ProcessAudioActivity> MacAudioMonitor::GetSnapshot() {
  if (!HasProcessObjectList()) return {};
  return ReadSnapshot(nullptr).value_or(std::vector<ProcessAudioActivity>{});
}

std::optional<std::vector<AudioObjectID>> MacAudioMonitor::SystemObjectIds(AudioObjectPropertySelector selector) {
  const AudioObjectPropertyAddress address = GlobalAddress(selector);
  for (int attempt = 0; attempt < kIdListAttempts; ++attempt) {
    UInt32 size = 0;
    if (AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, &address, 0, nullptr, &size) != kAudioHardwareNoError) {
      continue;
    }
    if (size == 0) return std::vector<AudioObjectID>{};
    if (size % sizeof(AudioObjectID) != 0) continue;
    std::vector<AudioObjectID> ids(size / sizeof(AudioObjectID));
    UInt32 returned = size;
    if (AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr, &returned, ids.data()) !=
            kAudioHardwareNoError ||
        returned > size || returned % sizeof(AudioObjectID) != 0) {
      continue;
    }
    ids.resize(returned / sizeof(AudioObjectID));
    return ids;
  }
  return std::nullopt;
}

std::optional<std::vector<ProcessAudioActivity>> MacAudioMonitor::ReadSnapshot(
    std::set<AudioObjectID>* inputProcesses) {
  const std::optional<std::vector<AudioObjectID>> processes = SystemObjectIds(kAudioHardwarePropertyProcessObjectList);
  if (!processes) return std::nullopt;

  std::vector<ProcessAudioActivity> activities;
  activities.reserve(processes->size());
  for (const AudioObjectID process : *processes) {
    uint32_t pid = 0;
    uint32_t input = 0;
    uint32_t output = 0;
    OSStatus status = ReadUInt32(process, kAudioProcessPropertyPID, pid);
    if (status == kAudioHardwareNoError) status = ReadUInt32(process, kAudioProcessPropertyIsRunningInput, input);
    if (status == kAudioHardwareNoError) status = ReadUInt32(process, kAudioProcessPropertyIsRunningOutput, output);
    // A process that ended after the list was read is simply not in it any
    // more. One whose properties cannot be read (an unknown property, a bad
    // size, any other failure) is left out the same way: one odd object must
    // not hide every other process's activity.
    if (status != kAudioHardwareNoError) continue;
    if (input == 0 && output == 0) continue;
    if (inputProcesses != nullptr && input != 0) inputProcesses->insert(process);
    activities.push_back(ProcessAudioActivity{pid, BundleIdentifier(process), input != 0, output != 0});
  }
  SortByProcessId(activities);
  return activities;
}
