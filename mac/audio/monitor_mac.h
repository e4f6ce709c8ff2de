// The macOS audio monitor: reads the process objects of the CoreAudio
// hardware layer and keeps itself current with property listeners and two
// timers on a private serial queue.
#pragma once

#include <platform/CoreAudio.h>
#include <platform/dispatch.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "audio_monitor.h"

class MacAudioMonitor;

// Shared with the listener block and the timer handlers, which may run after
// the monitor has stopped or gone: they reach the monitor only through
// `monitor`, under `mutex`, and find null once Stop has begun.
struct MacCallbackState {
  std::mutex mutex;
  MacAudioMonitor* monitor = nullptr;
};

class MacAudioMonitor final : public AudioMonitor {
 public:
  MacAudioMonitor();
  ~MacAudioMonitor() override;
  MacAudioMonitor(const MacAudioMonitor&) = delete;
  MacAudioMonitor& operator=(const MacAudioMonitor&) = delete;

  bool IsSupported() override;
  std::vector<ProcessAudioActivity> GetSnapshot() override;
  bool Start(std::function<void(std::vector<ProcessAudioActivity>)> callback) override;
  void Stop() override;

  // An id list ('prs#', 'dev#') of the system object; empty optional on failure.
  static std::optional<std::vector<AudioObjectID>> SystemObjectIds(AudioObjectPropertySelector selector);
  // The activity list; `inputProcesses`, when given, receives the process
  // objects that are capturing. A process object that is gone by the time it
  // is read ('!obj') is left out; any other failure gives an empty optional.
  static std::optional<std::vector<ProcessAudioActivity>> ReadSnapshot(std::set<AudioObjectID>* inputProcesses);

 private:
  using TimerHandler = void (MacAudioMonitor::*)();

  dispatch_source_t CreateQueueTimer(TimerHandler handler);
  void CancelTimers();
  // Listener upkeep; each answers false while a registration it wanted
  // failed, to be tried again at the next upkeep.
  bool UpdateSystemListeners();
  bool UpdateProcessListeners();
  bool UpdateInputDeviceListeners();
  void RemoveAllListeners();
  void HandleRefresh();
  void HandleInputPoll();
  void UpdateInputPolling();
  OSStatus StartUp();
  void ShutDown();

  std::mutex mutex_;  // guards running_ and callback_
  std::shared_ptr<MacCallbackState> state_;
  std::function<void(std::vector<ProcessAudioActivity>)> callback_;
  // Everything below, apart from construction and destruction, is touched
  // only on queue_.
  // The system object's properties with a listener in place.
  std::set<AudioObjectPropertySelector> systemListeners_;
  // Per process object, the properties settled: a listener in place, or
  // absent from the object. A failed registration stays unsettled.
  std::map<AudioObjectID, std::set<AudioObjectPropertySelector>> processListeners_;
  std::set<AudioObjectID> inputDeviceIds_;
  std::set<AudioObjectID> deviceListenerIds_;  // input devices with a listener in place
  std::set<AudioObjectID> inputProcessIds_;
  dispatch_queue_t queue_ = nullptr;
  dispatch_source_t refreshTimer_ = nullptr;
  dispatch_source_t inputPollTimer_ = nullptr;
  AudioObjectPropertyListenerCallable listenerBlock_;
  int32_t refreshAttempts_ = 0;
  bool running_ = false;  // guarded by mutex_
  bool listening_ = false;
  bool inputPolling_ = false;
  bool serviceRestarted_ = false;  // set by the listener block, on queue_
};
