// Registration of quorvel-presence: one MeetingDetectionAddon per JavaScript
// environment, its methods defined on the exports object in a fixed order.
#include "addon.h"

#include "keep_module_loaded.h"

MeetingDetectionAddon::MeetingDetectionAddon(Napi::Env env, Napi::Object exports)
    : monitor(CreateAudioMonitor()),
      callbackState(std::make_shared<CallbackState>()),
      resultShapes_(ResultShapes::Make(env)),
      env_(env) {
  KeepModuleLoaded();
  // Taken now, so that a caller who replaces the global later still gets
  // real promises from the module.
  const Napi::Value promise = env.Global().Get("Promise");
  napi_value executor = nullptr;
  if (!env.IsExceptionPending() && promise.IsFunction() && SettleablePromise::NewExecutor(env, &executor) == napi_ok) {
    promiseConstructor_ = Napi::Persistent(promise.As<Napi::Function>());
    promiseExecutor_ = Napi::Persistent(Napi::Function(env, executor));
  }
  DefineAddon(exports, {
                           InstanceMethod<&MeetingDetectionAddon::IsSupported>("isSupported"),
                           InstanceMethod<&MeetingDetectionAddon::Snapshot>("snapshot"),
                           InstanceMethod<&MeetingDetectionAddon::Start>("start"),
                           InstanceMethod<&MeetingDetectionAddon::Stop>("stop"),
                           InstanceMethod<&MeetingDetectionAddon::GetPermissionStatusMethod>("getPermissionStatus"),
                           InstanceMethod<&MeetingDetectionAddon::RequestPermissionMethod>("requestPermission"),
                           InstanceMethod<&MeetingDetectionAddon::GetRunningAppsMethod>("getRunningApps"),
                           InstanceMethod<&MeetingDetectionAddon::GetOwningAppsMethod>("getOwningApps"),
                           InstanceMethod<&MeetingDetectionAddon::GetWindowsMethod>("getWindows"),
                           InstanceMethod<&MeetingDetectionAddon::GetAccessibilityTreeMethod>("getAccessibilityTree"),
                       });
}

// Runs as the instance finalizer when the host tears the environment down:
// the stream ends and the monitor stops before the instance goes. The state
// may outlive it, held by a queued delivery or a callback copy.
MeetingDetectionAddon::~MeetingDetectionAddon() {
  if (teardownHookAdded_) napi_remove_env_cleanup_hook(env_, EndStreamAtTeardown, this);
  StopAndReleaseCallback();
}

const ResultShapes& ResultShapesOf(Napi::Env env) {
  static const ResultShapes kNone;
  const auto* addon = env.GetInstanceData<MeetingDetectionAddon>();
  return addon != nullptr ? addon->resultShapes() : kNone;
}

PromiseMaker MeetingDetectionAddon::promiseMaker() const {
  if (promiseConstructor_.IsEmpty()) return {};
  return {promiseConstructor_.Value(), promiseExecutor_.Value()};
}

PromiseMaker PromiseMakerOf(Napi::Env env) {
  const auto* addon = env.GetInstanceData<MeetingDetectionAddon>();
  return addon != nullptr ? addon->promiseMaker() : PromiseMaker{};
}

NODE_API_ADDON(MeetingDetectionAddon)
