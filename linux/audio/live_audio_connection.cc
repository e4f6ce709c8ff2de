#include "live_audio_connection.h"

#include <pulse/operation.h>
#include <pulse/timeval.h>

#include <utility>

#include "pulse_context.h"
#include "pulse_streams.h"
#include "refresh_rules.h"

namespace {

constexpr auto kWatchedEvents = static_cast<pa_subscription_mask_t>(
    PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT | PA_SUBSCRIPTION_MASK_CLIENT);

// Stream events change the list; a client's change may change its
// streams' owner; a client coming or going changes nothing by itself.
bool ChangesActivity(pa_subscription_event_type_t event) {
  const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
  return facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT || facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT ||
         (facility == PA_SUBSCRIPTION_EVENT_CLIENT && type == PA_SUBSCRIPTION_EVENT_CHANGE);
}

}  // namespace

LiveAudioConnection::LiveAudioConnection(Callback callback)
    : callback_(std::move(callback)),
      loop_(pa_mainloop_new()),
      api_(loop_ == nullptr ? nullptr : pa_mainloop_get_api(loop_)) {
  if (api_ == nullptr) return;
  // Created disarmed; armed and disarmed as the connection goes.
  refreshTimer_ = api_->time_new(api_, nullptr, OnRefreshTimer, this);
  reconnectTimer_ = api_->time_new(api_, nullptr, OnReconnectTimer, this);
}

LiveAudioConnection::~LiveAudioConnection() {
  // Closing cancels a read under way; its completion must not deliver.
  stopRequested_.store(true);
  pulse_context::Close(context_);
  if (api_ != nullptr) {
    if (refreshTimer_ != nullptr) api_->time_free(refreshTimer_);
    if (reconnectTimer_ != nullptr) api_->time_free(reconnectTimer_);
  }
  if (loop_ != nullptr) pa_mainloop_free(loop_);
}

bool LiveAudioConnection::Connect() {
  if (refreshTimer_ == nullptr || reconnectTimer_ == nullptr) return false;
  context_ = pulse_context::Open(loop_, OnState, this);
  if (context_ == nullptr) return false;
  const auto deadline = pulse_context::Clock::now() + pulse_context::kAnswerLimit;
  // Ready() has run by the time this returns true.
  if (!pulse_context::WaitUntilReady(loop_, context_, deadline)) return false;
  connectedOnce_ = true;
  return true;
}

void LiveAudioConnection::Run() {
  while (!stopRequested_.load()) {
    if (pa_mainloop_iterate(loop_, 1, nullptr) < 0) break;
  }
}

void LiveAudioConnection::RequestStop() {
  stopRequested_.store(true);
  pa_mainloop_wakeup(loop_);
}

void LiveAudioConnection::OnState(pa_context* context, void* self) {
  auto* connection = static_cast<LiveAudioConnection*>(self);
  const pa_context_state_t state = pa_context_get_state(context);
  if (state == PA_CONTEXT_READY) {
    connection->Ready();
  } else if (!PA_CONTEXT_IS_GOOD(state) && connection->connectedOnce_) {
    connection->Lost();
  }
}

void LiveAudioConnection::OnEvent(pa_context*, pa_subscription_event_type_t event, uint32_t, void* self) {
  auto* connection = static_cast<LiveAudioConnection*>(self);
  if (!ChangesActivity(event)) return;
  // Every change arms one refresh 25 ms ahead, replacing the previous
  // arming, so a burst yields one refresh after its last change.
  connection->refreshAttempts_ = 0;
  connection->Arm(connection->refreshTimer_, refresh_rules::kRefreshDebounceMillis);
}

void LiveAudioConnection::OnRefreshTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
  auto* connection = static_cast<LiveAudioConnection*>(self);
  connection->Disarm(connection->refreshTimer_);
  connection->Refresh();
}

void LiveAudioConnection::OnReconnectTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
  auto* connection = static_cast<LiveAudioConnection*>(self);
  connection->Disarm(connection->reconnectTimer_);
  connection->Reconnect();
}

void LiveAudioConnection::Ready() {
  reconnectAttempts_ = 0;
  refreshAttempts_ = 0;
  pa_context_set_subscribe_callback(context_, OnEvent, this);
  if (pa_operation* subscription = pa_context_subscribe(context_, kWatchedEvents, nullptr, nullptr)) {
    pa_operation_unref(subscription);
  }
  // The list as it is now: the first one, or the first since the server came back.
  Refresh();
}

void LiveAudioConnection::Lost() {
  // The context is released by the reconnection, outside its own callback.
  Disarm(refreshTimer_);
  // Nothing records or plays through a server that is gone: the last list
  // would keep its processes active for the whole outage. Said once per
  // outage; the list read after the reconnection replaces it.
  if (!outageDelivered_ && !stopRequested_.load()) {
    outageDelivered_ = true;
    callback_({});
  }
  Arm(reconnectTimer_, refresh_rules::RetryDelayMillis(reconnectAttempts_));
  reconnectAttempts_ = refresh_rules::NextRetryAttempt(reconnectAttempts_);
}

void LiveAudioConnection::Reconnect() {
  pulse_context::Close(context_);
  context_ = pulse_context::Open(loop_, OnState, this);
  // A connection that cannot even begin waits for the next attempt; one
  // that begins reports its end through OnState.
  if (context_ == nullptr) Lost();
}

void LiveAudioConnection::Refresh() {
  if (context_ == nullptr || pa_context_get_state(context_) != PA_CONTEXT_READY) return;
  if (reading_) {
    readAgain_ = true;
    return;
  }
  reading_ = true;
  readAgain_ = false;
  if (!ReadStreams(context_, [this](std::optional<std::vector<AudioStream>> streams) { Finished(std::move(streams)); })) {
    reading_ = false;
    RetryRefresh();
  }
}

void LiveAudioConnection::RetryRefresh() {
  Arm(refreshTimer_, refresh_rules::RetryDelayMillis(refreshAttempts_));
  refreshAttempts_ = refresh_rules::NextRetryAttempt(refreshAttempts_);
}

void LiveAudioConnection::Finished(std::optional<std::vector<AudioStream>> streams) {
  reading_ = false;
  if (stopRequested_.load()) return;
  const bool ready = context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY;
  if (!streams) {
    // A lost connection is read again once it is back.
    if (ready) RetryRefresh();
    return;
  }
  if (readAgain_) {
    // Something changed while this was read: the newer list replaces it.
    Refresh();
    return;
  }
  refreshAttempts_ = 0;
  outageDelivered_ = false;
  callback_(ActivityFromStreams(*streams));
}

void LiveAudioConnection::Arm(pa_time_event* timer, int64_t delayMillis) {
  struct timeval when;
  pa_gettimeofday(&when);
  pa_timeval_add(&when, static_cast<pa_usec_t>(delayMillis) * PA_USEC_PER_MSEC);
  api_->time_restart(timer, &when);
}

void LiveAudioConnection::Disarm(pa_time_event* timer) { api_->time_restart(timer, nullptr); }
