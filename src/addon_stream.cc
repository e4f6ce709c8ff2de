// The activity stream bridge: the monitor's answers and its live stream,
// carried to the JavaScript thread.
#include <vector>

#include "addon.h"

namespace {

Napi::Array ToJsActivities(Napi::Env env, const std::vector<ProcessAudioActivity>& list) {
  Napi::Array array = Napi::Array::New(env, list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const ProcessAudioActivity& activity = list[i];
    Napi::Object object = Napi::Object::New(env);
    object.Set("processId", Napi::Number::New(env, activity.processId));
    object.Set("processName", Napi::String::New(env, activity.processName));
    object.Set("inputActive", Napi::Boolean::New(env, activity.inputActive));
    object.Set("outputActive", Napi::Boolean::New(env, activity.outputActive));
    array.Set(static_cast<uint32_t>(i), object);
  }
  return array;
}

}  // namespace

Napi::Value MeetingDetectionAddon::IsSupported(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), monitor->IsSupported());
}

Napi::Value MeetingDetectionAddon::Snapshot(const Napi::CallbackInfo& info) {
  return ToJsActivities(info.Env(), monitor->GetSnapshot());
}
