// The application and window queries bridge: running applications at once,
// window titles and documents on a worker thread.
#include <algorithm>
#include <vector>

#include "addon.h"
#include "addon_errors.h"
#include "addon_results.h"
#include "addon_worker.h"
#include "system_access.h"

namespace {

constexpr const char* kProcessIdArrayExpected = "Process id array expected";
// A sparse array may claim billions of elements; room is reserved for a sane
// number up front and the rest grows as elements are actually read.
constexpr uint32_t kMaxReservedIds = 4096;

struct GetWindowsJob {
  std::vector<uint32_t> processIds;
  std::optional<std::vector<AppWindow>> windows;

  void Execute() { windows = GetWindows(processIds); }

  napi_value ToJs(Napi::Env env) const {
    if (!windows) return env.Null();
    return ToJsWindows(env, ResultShapesOf(env), *windows);
  }
};

using GetWindowsWorker = PromiseWorker<GetWindowsJob>;

}  // namespace

Napi::Value MeetingDetectionAddon::GetRunningAppsMethod(const Napi::CallbackInfo& info) {
  return Napi::Value(info.Env(), ToJsRunningApps(info.Env(), resultShapes_, GetRunningApps()));
}

Napi::Value MeetingDetectionAddon::GetWindowsMethod(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (info.Length() != 1 || !info[0].IsArray()) {
    addon_errors::ThrowTypeError(env, kProcessIdArrayExpected);
    return env.Undefined();
  }
  Napi::Array array = info[0].As<Napi::Array>();
  GetWindowsJob job;
  job.processIds.reserve(std::min(array.Length(), kMaxReservedIds));
  // The length is read again before each element: a getter may shrink the array.
  for (uint32_t i = 0; i < array.Length(); ++i) {
    Napi::Value element = array.Get(i);
    if (env.IsExceptionPending()) return env.Undefined();
    if (!element.IsNumber()) {
      addon_errors::ThrowTypeError(env, kProcessIdArrayExpected);
      return env.Undefined();
    }
    job.processIds.push_back(element.As<Napi::Number>().Uint32Value());
  }
  return GetWindowsWorker::Queue(env, std::move(job));
}
