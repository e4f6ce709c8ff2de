// The per-environment instance of the quorvel-presence module: it owns the
// audio monitor and dispatches the module's methods. Each bridge defines its
// methods in a file of its own (addon_*.cc).
#pragma once

#include <napi.h>

#include <memory>

#include "activity_stream.h"
#include "addon_promise.h"
#include "addon_shapes.h"
#include "audio_monitor.h"

class MeetingDetectionAddon final : public Napi::Addon<MeetingDetectionAddon> {
 public:
  MeetingDetectionAddon(Napi::Env env, Napi::Object exports);
  ~MeetingDetectionAddon();

  // The functions that shape this environment's results.
  const ResultShapes& resultShapes() const { return resultShapes_; }
  // What the environment's promises are made with (empty parts when the
  // module could not take them at load).
  PromiseMaker promiseMaker() const;

 private:
  // Activity stream bridge.
  Napi::Value IsSupported(const Napi::CallbackInfo& info);
  Napi::Value Snapshot(const Napi::CallbackInfo& info);
  Napi::Value Start(const Napi::CallbackInfo& info);
  Napi::Value Stop(const Napi::CallbackInfo& info);
  // Permission bridge.
  Napi::Value GetPermissionStatusMethod(const Napi::CallbackInfo& info);
  Napi::Value RequestPermissionMethod(const Napi::CallbackInfo& info);
  // Application and window queries bridge.
  Napi::Value GetRunningAppsMethod(const Napi::CallbackInfo& info);
  Napi::Value GetWindowsMethod(const Napi::CallbackInfo& info);
  Napi::Value GetOwningAppsMethod(const Napi::CallbackInfo& info);
  // Accessibility tree bridge.
  Napi::Value GetAccessibilityTreeMethod(const Napi::CallbackInfo& info);

  // Ends the stream: deactivates it, stops the monitor, releases the
  // thread-safe function.
  void StopAndReleaseCallback();
  // Node tears a worker's thread-safe functions down before instance data,
  // so a running stream is ended from an environment cleanup hook first.
  static void EndStreamAtTeardown(void* instance);

  const std::unique_ptr<AudioMonitor> monitor;
  const std::shared_ptr<CallbackState> callbackState;
  const ResultShapes resultShapes_;
  Napi::FunctionReference promiseConstructor_;
  Napi::FunctionReference promiseExecutor_;
  const napi_env env_;
  bool teardownHookAdded_ = false;
};

// The result shapes of the environment's instance; empty ones, with which
// every conversion fails, when there is no instance.
const ResultShapes& ResultShapesOf(Napi::Env env);
// What the environment's instance makes promises with; empty parts when
// there is none.
PromiseMaker PromiseMakerOf(Napi::Env env);
