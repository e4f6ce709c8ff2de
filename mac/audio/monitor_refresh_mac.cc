// What the monitor does once a refresh or an input poll is due.
#include "audio_properties_mac.h"
#include "monitor_mac.h"
#include "refresh_rules.h"

namespace {

using audio_properties::ReadUInt32;

constexpr uint64_t kNanosPerMilli = 1000000;
constexpr int64_t kPollIntervalNanos = 1000000000;
constexpr uint64_t kPollLeewayNanos = 250000000;

}  // namespace

void MacAudioMonitor::HandleRefresh() {
  if (!listening_) return;
  if (serviceRestarted_) {
    // The restarted service kept none of our registrations and may have
    // renumbered every object: forget them all and register afresh.
    serviceRestarted_ = false;
    RemoveAllListeners();
    inputProcessIds_.clear();
  }
  bool upkept = UpdateSystemListeners();
  upkept = UpdateProcessListeners() && upkept;
  upkept = UpdateInputDeviceListeners() && upkept;

  std::function<void(std::vector<ProcessAudioActivity>)> callback;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!running_) {
      lock.unlock();
      UpdateInputPolling();
      refreshAttempts_ = 0;
      return;
    }
    // Invoked outside the lock: Stop may empty callback_ meanwhile, and this
    // copy finishes its invocation.
    callback = callback_;
  }
  if (!callback) {
    UpdateInputPolling();
    refreshAttempts_ = 0;
    return;
  }

  std::set<AudioObjectID> inputProcesses;
  std::optional<std::vector<ProcessAudioActivity>> list = ReadSnapshot(&inputProcesses);
  const bool succeeded = list.has_value();
  if (succeeded) {
    inputProcessIds_ = std::move(inputProcesses);
    callback(std::move(*list));
  }
  UpdateInputPolling();
  // A listener that could not be registered is tried again, with the same
  // back-off as a failed read.
  if (succeeded && upkept) {
    refreshAttempts_ = 0;
    return;
  }
  const int64_t delayMillis = refresh_rules::RetryDelayMillis(refreshAttempts_);
  dispatch_source_set_timer(refreshTimer_, dispatch_time(DISPATCH_TIME_NOW, delayMillis * kNanosPerMilli),
                            DISPATCH_TIME_FOREVER, 0);
  refreshAttempts_ = refresh_rules::NextRetryAttempt(refreshAttempts_);
}

void MacAudioMonitor::HandleInputPoll() {
  if (!listening_) return;
  const std::optional<std::vector<AudioObjectID>> processes = SystemObjectIds(kAudioHardwarePropertyProcessObjectList);
  if (!processes) {
    UpdateInputPolling();
    return;
  }
  std::set<AudioObjectID> capturing;
  for (const AudioObjectID process : *processes) {
    uint32_t input = 0;
    const OSStatus status = ReadUInt32(process, kAudioProcessPropertyIsRunningInput, input);
    // Ended since the list was read, or unreadable: left out, as the
    // activity read leaves it out.
    if (status != kAudioHardwareNoError) continue;
    if (input != 0) capturing.insert(process);
  }
  if (capturing == inputProcessIds_) {
    UpdateInputPolling();
  } else {
    HandleRefresh();
  }
}

void MacAudioMonitor::UpdateInputPolling() {
  bool wanted = !inputProcessIds_.empty();
  if (!wanted) {
    for (const AudioObjectID device : inputDeviceIds_) {
      uint32_t running = 0;
      if (ReadUInt32(device, kAudioDevicePropertyDeviceIsRunningSomewhere, running) == kAudioHardwareNoError &&
          running != 0) {
        wanted = true;
        break;
      }
    }
  }
  if (wanted == inputPolling_) return;  // keeps the timer's setting and phase
  inputPolling_ = wanted;
  if (wanted) {
    dispatch_source_set_timer(inputPollTimer_, dispatch_time(DISPATCH_TIME_NOW, kPollIntervalNanos),
                              kPollIntervalNanos, kPollLeewayNanos);
  } else {
    dispatch_source_set_timer(inputPollTimer_, DISPATCH_TIME_FOREVER, DISPATCH_TIME_FOREVER, 0);
  }
}
