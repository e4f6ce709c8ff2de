// The live monitor's connection to the audio server, with its own loop. It
// connects once on the caller's thread, then runs on the monitor's thread:
// every change the server reports arms one refresh 25 ms ahead (a burst
// makes one read); a read that fails is retried with back-off; a lost server
// gives an empty list at once, is reconnected with back-off and read afresh
// once it is back. Every list
// read goes to the callback, on the monitor's thread.
#pragma once

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/subscribe.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "audio_monitor.h"
#include "stream_activity.h"

class LiveAudioConnection {
 public:
  using Callback = std::function<void(std::vector<ProcessAudioActivity>)>;

  explicit LiveAudioConnection(Callback callback);
  // On any thread, once Run has returned (or never ran). Closes the
  // connection and destroys the callback.
  ~LiveAudioConnection();
  LiveAudioConnection(const LiveAudioConnection&) = delete;
  LiveAudioConnection& operator=(const LiveAudioConnection&) = delete;

  // On the caller's thread, before Run: connects within a second and asks
  // for the first list; false when the server did not answer.
  bool Connect();
  // On the monitor's thread: runs the loop until RequestStop.
  void Run();
  // On any thread: makes Run return soon.
  void RequestStop();

 private:
  static void OnState(pa_context* context, void* self);
  static void OnEvent(pa_context* context, pa_subscription_event_type_t event, uint32_t index, void* self);
  static void OnRefreshTimer(pa_mainloop_api* api, pa_time_event* timer, const struct timeval* time, void* self);
  static void OnReconnectTimer(pa_mainloop_api* api, pa_time_event* timer, const struct timeval* time, void* self);

  void Ready();
  void Lost();
  void Reconnect();
  void Refresh();
  void RetryRefresh();
  void Finished(std::optional<std::vector<AudioStream>> streams);
  void Arm(pa_time_event* timer, int64_t delayMillis);
  void Disarm(pa_time_event* timer);

  const Callback callback_;
  pa_mainloop* const loop_;
  pa_mainloop_api* const api_;
  pa_time_event* refreshTimer_ = nullptr;
  pa_time_event* reconnectTimer_ = nullptr;
  pa_context* context_ = nullptr;
  std::atomic<bool> stopRequested_{false};
  // Touched only by the thread running the loop.
  bool connectedOnce_ = false;  // a lost connection is reconnected only after a first one
  bool reading_ = false;
  bool readAgain_ = false;  // a refresh came due during a read
  bool outageDelivered_ = false;  // the empty list of a lost server went out
  int32_t refreshAttempts_ = 0;
  int32_t reconnectAttempts_ = 0;
};
