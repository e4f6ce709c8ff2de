// Live monitoring: start and stop, the listeners kept on the hardware layer,
// and the two timers, all on the monitor's private serial queue.
#include <initializer_list>

#include "audio_properties_mac.h"
#include "monitor_mac.h"
#include "refresh_rules.h"

namespace {

using audio_properties::GlobalAddress;

constexpr const char* kQueueLabel = "com.quorvel.presence.audio-monitor";
constexpr int64_t kRefreshDebounceNanos = refresh_rules::kRefreshDebounceMillis * 1000000LL;

constexpr AudioObjectPropertySelector kProcessListenerSelectors[] = {
    kAudioProcessPropertyIsRunning, kAudioProcessPropertyIsRunningInput, kAudioProcessPropertyIsRunningOutput};

// The system object's properties listened to: the process list, the device
// list, and the restart of the audio service, after which every listener
// must be registered again.
constexpr AudioObjectPropertySelector kSystemListenerSelectors[] = {
    kAudioHardwarePropertyProcessObjectList, kAudioHardwarePropertyDevices, kAudioHardwarePropertyServiceRestarted};

void RemoveListener(AudioObjectID object, AudioObjectPropertySelector selector, dispatch_queue_t queue,
                    const AudioObjectPropertyListenerCallable& block) {
  const AudioObjectPropertyAddress address = GlobalAddress(selector);
  AudioObjectRemovePropertyListenerBlock(object, &address, queue, block);
}

bool HasInputStreams(AudioObjectID device) {
  const AudioObjectPropertyAddress address = {kAudioDevicePropertyStreams, kAudioObjectPropertyScopeInput,
                                              kAudioObjectPropertyElementMain};
  UInt32 size = 0;
  return AudioObjectGetPropertyDataSize(device, &address, 0, nullptr, &size) == kAudioHardwareNoError && size > 0;
}

}  // namespace

MacAudioMonitor::~MacAudioMonitor() {
  Stop();
  listenerBlock_.reset();
  if (inputPollTimer_ != nullptr) dispatch_release(inputPollTimer_);
  if (refreshTimer_ != nullptr) dispatch_release(refreshTimer_);
  if (queue_ != nullptr) dispatch_release(queue_);
}

bool MacAudioMonitor::Start(std::function<void(std::vector<ProcessAudioActivity>)> callback) {
  if (!IsSupported()) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) return false;
    if (queue_ == nullptr) queue_ = dispatch_queue_create(kQueueLabel, DISPATCH_QUEUE_SERIAL);
    if (!listenerBlock_) {
      // Every change arms one refresh 25 ms ahead; re-arming replaces the
      // previous arming, so a burst yields one refresh after its last change.
      listenerBlock_ = std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
          [state = state_](UInt32 count, const AudioObjectPropertyAddress* addresses) {
            std::lock_guard<std::mutex> stateLock(state->mutex);
            MacAudioMonitor* monitor = state->monitor;
            if (monitor == nullptr || !monitor->listening_) return;
            // One notification may carry several addresses, asked for or not.
            for (UInt32 i = 0; addresses != nullptr && i < count; ++i) {
              if (addresses[i].mSelector == kAudioHardwarePropertyServiceRestarted) monitor->serviceRestarted_ = true;
            }
            monitor->refreshAttempts_ = 0;
            dispatch_source_set_timer(monitor->refreshTimer_, dispatch_time(DISPATCH_TIME_NOW, kRefreshDebounceNanos),
                                      DISPATCH_TIME_FOREVER, 0);
          });
    }
    callback_ = std::move(callback);
    running_ = true;
  }
  {
    // Taken after mutex_ is released: timer-driven refreshes take mutex_
    // inside this lock, so the two are only ever nested in that order.
    std::lock_guard<std::mutex> stateLock(state_->mutex);
    state_->monitor = this;
  }

  OSStatus status = kAudioHardwareNoError;
  dispatch_sync(queue_, [this, &status] { status = StartUp(); });
  if (status == kAudioHardwareNoError) {
    dispatch_async(queue_, [this] { HandleRefresh(); });
    return true;
  }

  {
    std::lock_guard<std::mutex> stateLock(state_->mutex);
    state_->monitor = nullptr;
  }
  dispatch_sync(queue_, [] {});
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
  callback_ = nullptr;
  return false;
}

void MacAudioMonitor::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    running_ = false;
    callback_ = nullptr;
  }
  {
    // Waits for a listener block or timer handler that is running now.
    std::lock_guard<std::mutex> stateLock(state_->mutex);
    state_->monitor = nullptr;
  }
  dispatch_sync(queue_, [this] { ShutDown(); });
  // Everything queued before this has finished when Stop returns.
  dispatch_sync(queue_, [] {});
}

OSStatus MacAudioMonitor::StartUp() {
  for (auto [timer, handler] : {std::pair{&refreshTimer_, &MacAudioMonitor::HandleRefresh},
                                std::pair{&inputPollTimer_, &MacAudioMonitor::HandleInputPoll}}) {
    dispatch_source_t created = CreateQueueTimer(handler);
    if (*timer != nullptr) dispatch_release(*timer);
    *timer = created;
  }
  if (refreshTimer_ == nullptr || inputPollTimer_ == nullptr) {
    CancelTimers();
    return kAudioHardwareUnspecifiedError;
  }

  // Without the process list's listener there is no stream. The other
  // registrations (about three per process object) are made by the first
  // refresh, queued as Start returns, and kept up and retried by every
  // refresh after it: the caller, the JavaScript thread, does not wait for
  // them. That refresh registers before it reads, so a change made before
  // a listener existed is in its read.
  const AudioObjectPropertyAddress processList = GlobalAddress(kAudioHardwarePropertyProcessObjectList);
  const OSStatus status = AudioObjectAddPropertyListenerBlock(kAudioObjectSystemObject, &processList, queue_, listenerBlock_);
  listening_ = status == kAudioHardwareNoError;
  if (status != kAudioHardwareNoError) {
    CancelTimers();
    return status;
  }
  systemListeners_.insert(kAudioHardwarePropertyProcessObjectList);
  return kAudioHardwareNoError;
}

void MacAudioMonitor::ShutDown() {
  listening_ = false;
  serviceRestarted_ = false;
  CancelTimers();
  RemoveAllListeners();
  inputProcessIds_.clear();
}

void MacAudioMonitor::RemoveAllListeners() {
  for (const AudioObjectPropertySelector selector : systemListeners_) {
    RemoveListener(kAudioObjectSystemObject, selector, queue_, listenerBlock_);
  }
  systemListeners_.clear();
  for (const auto& [process, settled] : processListeners_) {
    for (const AudioObjectPropertySelector selector : settled) RemoveListener(process, selector, queue_, listenerBlock_);
  }
  processListeners_.clear();
  for (const AudioObjectID device : deviceListenerIds_) {
    RemoveListener(device, kAudioDevicePropertyDeviceIsRunningSomewhere, queue_, listenerBlock_);
  }
  deviceListenerIds_.clear();
  inputDeviceIds_.clear();
}

dispatch_source_t MacAudioMonitor::CreateQueueTimer(TimerHandler handler) {
  dispatch_source_t timer = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, queue_);
  if (timer == nullptr) return nullptr;
  // The handler may run after Stop or after the monitor is gone: it reaches
  // the monitor only through the shared state, which Stop clears first.
  dispatch_source_set_event_handler(timer, [state = state_, handler] {
    std::lock_guard<std::mutex> stateLock(state->mutex);
    if (state->monitor != nullptr) (state->monitor->*handler)();
  });
  dispatch_resume(timer);  // unarmed until a refresh or poll arms it
  return timer;
}

void MacAudioMonitor::CancelTimers() {
  for (dispatch_source_t* timer : {&refreshTimer_, &inputPollTimer_}) {
    if (*timer == nullptr) continue;
    dispatch_source_cancel(*timer);
    dispatch_source_set_event_handler(*timer, nullptr);
    dispatch_release(*timer);
    *timer = nullptr;
  }
  inputPolling_ = false;
}

bool MacAudioMonitor::UpdateSystemListeners() {
  bool complete = true;
  for (const AudioObjectPropertySelector selector : kSystemListenerSelectors) {
    if (systemListeners_.count(selector) != 0) continue;
    const AudioObjectPropertyAddress address = GlobalAddress(selector);
    if (AudioObjectAddPropertyListenerBlock(kAudioObjectSystemObject, &address, queue_, listenerBlock_) ==
        kAudioHardwareNoError) {
      systemListeners_.insert(selector);
    } else {
      complete = false;
    }
  }
  return complete;
}

bool MacAudioMonitor::UpdateProcessListeners() {
  const std::optional<std::vector<AudioObjectID>> ids = SystemObjectIds(kAudioHardwarePropertyProcessObjectList);
  if (!ids) return false;
  const std::set<AudioObjectID> current(ids->begin(), ids->end());
  for (auto it = processListeners_.begin(); it != processListeners_.end();) {
    if (current.count(it->first) != 0) {
      ++it;
      continue;
    }
    for (const AudioObjectPropertySelector selector : it->second) {
      RemoveListener(it->first, selector, queue_, listenerBlock_);
    }
    it = processListeners_.erase(it);
  }
  bool complete = true;
  for (const AudioObjectID process : current) {
    std::set<AudioObjectPropertySelector>& settled = processListeners_[process];
    for (const AudioObjectPropertySelector selector : kProcessListenerSelectors) {
      if (settled.count(selector) != 0) continue;
      const AudioObjectPropertyAddress address = GlobalAddress(selector);
      if (!AudioObjectHasProperty(process, &address) ||
          AudioObjectAddPropertyListenerBlock(process, &address, queue_, listenerBlock_) == kAudioHardwareNoError) {
        settled.insert(selector);
      } else {
        complete = false;  // tried again at the next upkeep
      }
    }
  }
  return complete;
}

bool MacAudioMonitor::UpdateInputDeviceListeners() {
  const std::optional<std::vector<AudioObjectID>> ids = SystemObjectIds(kAudioHardwarePropertyDevices);
  if (!ids) return false;
  std::set<AudioObjectID> inputDevices;
  for (const AudioObjectID device : *ids) {
    if (HasInputStreams(device)) inputDevices.insert(device);
  }
  for (auto it = deviceListenerIds_.begin(); it != deviceListenerIds_.end();) {
    if (inputDevices.count(*it) != 0) {
      ++it;
      continue;
    }
    RemoveListener(*it, kAudioDevicePropertyDeviceIsRunningSomewhere, queue_, listenerBlock_);
    it = deviceListenerIds_.erase(it);
  }
  bool complete = true;
  const AudioObjectPropertyAddress runningSomewhere = GlobalAddress(kAudioDevicePropertyDeviceIsRunningSomewhere);
  for (const AudioObjectID device : inputDevices) {
    if (deviceListenerIds_.count(device) != 0) continue;
    if (AudioObjectAddPropertyListenerBlock(device, &runningSomewhere, queue_, listenerBlock_) == kAudioHardwareNoError) {
      deviceListenerIds_.insert(device);
    } else {
      complete = false;  // tried again at the next upkeep
    }
  }
  inputDeviceIds_ = std::move(inputDevices);
  return complete;
}
