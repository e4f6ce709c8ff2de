// The activity stream bridge: the monitor's answers, and its live stream
// carried from the monitor's queue to a JavaScript listener. Repeats are
// dropped, bursts fold into one call (the queue holds one delivery, later
// lists replace the waiting one), and a generation number keeps anything of
// an earlier stream from reaching a later one.
#include <memory>
#include <utility>
#include <vector>

#include "addon.h"
#include "addon_errors.h"
#include "addon_results.h"

namespace {

constexpr const char* kResourceName = "QuorvelPresence";

// One queued call of the stream's thread-safe function.
struct SnapshotDelivery {
  std::shared_ptr<CallbackState> state;
  uint64_t generation;
};

// On the JavaScript thread, or with no environment when the function is torn
// down with the call still queued.
void DeliverSnapshot(napi_env env, napi_value listener, void*, void* data) {
  std::unique_ptr<SnapshotDelivery> delivery(static_cast<SnapshotDelivery*>(data));
  CallbackState& state = *delivery->state;
  std::vector<ProcessAudioActivity> list;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    // A newer stream owns deliveryScheduled: leave it alone.
    if (state.generation != delivery->generation) return;
    state.deliveryScheduled = false;
    if (!state.active || env == nullptr || listener == nullptr || !state.pendingSnapshot) return;
    list = std::move(*state.pendingSnapshot);
    state.pendingSnapshot.reset();
  }
  napi_value activities = ToJsActivities(env, ResultShapesOf(Napi::Env(env)), list);
  napi_value undefined = nullptr;
  if (activities == nullptr || napi_get_undefined(env, &undefined) != napi_ok) return;
  // A listener that throws leaves its exception for the host to report; the
  // stream goes on.
  napi_call_function(env, undefined, listener, 1, &activities, nullptr);
}

// Runs on the monitor's queue, one call at a time, possibly while the
// monitor holds its shared-state lock (that lock comes before ours).
std::function<void(std::vector<ProcessAudioActivity>)> MonitorCallback(std::shared_ptr<CallbackState> state,
                                                                       uint64_t generation) {
  return [state = std::move(state), generation](std::vector<ProcessAudioActivity> list) {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (!state->active || state->threadsafeFunction == nullptr || state->generation != generation) return;
    if (state->lastSnapshot && *state->lastSnapshot == list) return;
    state->lastSnapshot = list;
    state->pendingSnapshot = std::move(list);
    if (state->deliveryScheduled) return;  // the queued delivery carries the newest list

    state->deliveryScheduled = true;
    auto* delivery = new SnapshotDelivery{state, generation};
    // Never waits: the queue holds one call, and a full or closing queue fails at once.
    if (napi_call_threadsafe_function(state->threadsafeFunction, delivery, napi_tsfn_nonblocking) != napi_ok) {
      // Forget the lists too, so the next list is delivered whatever it holds.
      state->deliveryScheduled = false;
      state->pendingSnapshot.reset();
      state->lastSnapshot.reset();
      delete delivery;
    }
  };
}

// Ends the stream's acceptance of lists; anything already queued for it is
// dropped when it runs, since the generation moved on. Under the mutex.
void DeactivateLocked(CallbackState& state) {
  ++state.generation;
  state.active = false;
  state.pendingSnapshot.reset();
  state.lastSnapshot.reset();
}

// Gives up the stream's thread-safe function, if it has one. Under the mutex.
void ReleaseFunctionLocked(CallbackState& state) {
  state.deliveryScheduled = false;
  if (state.threadsafeFunction == nullptr) return;
  napi_release_threadsafe_function(state.threadsafeFunction, napi_tsfn_release);
  state.threadsafeFunction = nullptr;
}

}  // namespace

Napi::Value MeetingDetectionAddon::IsSupported(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), monitor->IsSupported());
}

Napi::Value MeetingDetectionAddon::Snapshot(const Napi::CallbackInfo& info) {
  return Napi::Value(info.Env(), ToJsActivities(info.Env(), resultShapes_, monitor->GetSnapshot()));
}

Napi::Value MeetingDetectionAddon::Start(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (info.Length() != 1 || !info[0].IsFunction()) {
    addon_errors::ThrowTypeError(env, "Activity listener expected");
    return env.Undefined();
  }
  StopAndReleaseCallback();

  napi_value resourceName = Napi::String::New(env, kResourceName);
  napi_threadsafe_function function = nullptr;
  if (napi_create_threadsafe_function(env, info[0], nullptr, resourceName, 1, 1, nullptr, nullptr, nullptr,
                                      DeliverSnapshot, &function) != napi_ok) {
    addon_errors::ThrowError(env, "Failed to create activity callback");
    return env.Undefined();
  }
  // Cleanup hooks run newest first: registered again after each new
  // function, the hook ends the stream before Node closes that function.
  if (teardownHookAdded_) napi_remove_env_cleanup_hook(env, EndStreamAtTeardown, this);
  teardownHookAdded_ = napi_add_env_cleanup_hook(env, EndStreamAtTeardown, this) == napi_ok;
  if (!teardownHookAdded_) {
    napi_release_threadsafe_function(function, napi_tsfn_release);
    addon_errors::ThrowError(env, "Failed to create activity callback");
    return env.Undefined();
  }

  uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(callbackState->mutex);
    callbackState->threadsafeFunction = function;
    generation = ++callbackState->generation;
    callbackState->pendingSnapshot.reset();
    callbackState->lastSnapshot.reset();
    callbackState->deliveryScheduled = false;
    callbackState->active = true;
  }
  // Without the lock: the monitor's first refresh may call back at once.
  const bool started = monitor->Start(MonitorCallback(callbackState, generation));
  if (!started) {
    std::lock_guard<std::mutex> lock(callbackState->mutex);
    DeactivateLocked(*callbackState);
    ReleaseFunctionLocked(*callbackState);
  }
  return Napi::Boolean::New(env, started);
}

Napi::Value MeetingDetectionAddon::Stop(const Napi::CallbackInfo& info) {
  StopAndReleaseCallback();
  return info.Env().Undefined();
}

void MeetingDetectionAddon::StopAndReleaseCallback() {
  {
    std::lock_guard<std::mutex> lock(callbackState->mutex);
    DeactivateLocked(*callbackState);
  }
  // Never under the lock: Stop waits for the monitor's queue, where a
  // callback may be waiting for it.
  monitor->Stop();
  std::lock_guard<std::mutex> lock(callbackState->mutex);
  ReleaseFunctionLocked(*callbackState);
}

void MeetingDetectionAddon::EndStreamAtTeardown(void* instance) {
  auto* addon = static_cast<MeetingDetectionAddon*>(instance);
  addon->teardownHookAdded_ = false;
  addon->StopAndReleaseCallback();
}
