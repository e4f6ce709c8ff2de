// The application and window queries bridge: running applications and the
// application a process belongs to at once, window titles and documents on a
// worker thread.
#include <algorithm>
#include <optional>
#include <string>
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
// Longer lists are refused: far beyond any machine's process count, and
// reading billions of holes would keep the call busy for hours.
constexpr uint32_t kMaxProcessIds = 1u << 20;
constexpr const char* kProcessIdArrayTooLong = "Process id array too long (at most 1048576 ids)";

struct GetWindowsJob {
  std::vector<uint32_t> processIds;
  ReadDeadline deadline;  // started when JavaScript asked, not when a worker thread got to it
  std::optional<std::vector<AppWindow>> windows;

  void Execute() { windows = GetWindows(processIds, deadline); }

  napi_value ToJs(Napi::Env env) const {
    if (!windows) return env.Null();
    return ToJsWindows(env, ResultShapesOf(env), *windows);
  }
};

using GetWindowsWorker = PromiseWorker<GetWindowsJob>;

// The one argument of getWindows and getOwningApps: an array of numbers,
// each taken as a 32-bit process id. False with an exception pending when
// the argument is anything else.
bool ReadProcessIds(const Napi::CallbackInfo& info, std::vector<uint32_t>* processIds) {
  Napi::Env env = info.Env();
  if (info.Length() != 1 || !info[0].IsArray()) {
    addon_errors::ThrowTypeError(env, kProcessIdArrayExpected);
    return false;
  }
  Napi::Array array = info[0].As<Napi::Array>();
  processIds->reserve(std::min(array.Length(), kMaxReservedIds));
  // The length is read again before each element: a getter may change the array.
  for (uint32_t i = 0;; ++i) {
    const uint32_t length = array.Length();
    if (length > kMaxProcessIds) {
      addon_errors::ThrowTypeError(env, kProcessIdArrayTooLong);
      return false;
    }
    if (i >= length) return true;
    Napi::Value element = array.Get(i);
    if (env.IsExceptionPending()) return false;
    if (!element.IsNumber()) {
      addon_errors::ThrowTypeError(env, kProcessIdArrayExpected);
      return false;
    }
    processIds->push_back(element.As<Napi::Number>().Uint32Value());
  }
}

}  // namespace

Napi::Value MeetingDetectionAddon::GetRunningAppsMethod(const Napi::CallbackInfo& info) {
  return Napi::Value(info.Env(), ToJsRunningApps(info.Env(), resultShapes_, GetRunningApps()));
}

Napi::Value MeetingDetectionAddon::GetWindowsMethod(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  GetWindowsJob job;
  if (!ReadProcessIds(info, &job.processIds)) return env.Undefined();
  job.deadline = StartReadBudget();
  return GetWindowsWorker::Queue(env, std::move(job));
}

Napi::Value MeetingDetectionAddon::GetOwningAppsMethod(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  std::vector<uint32_t> processIds;
  if (!ReadProcessIds(info, &processIds)) return env.Undefined();
  const std::vector<std::optional<RunningApp>> owners = GetOwningApps(processIds);
  std::vector<RunningApp> found;
  for (const std::optional<RunningApp>& owner : owners) {
    if (owner) found.push_back(*owner);
  }
  napi_value apps = ToJsRunningApps(env, resultShapes_, found);
  if (apps == nullptr) return env.Undefined();
  // Each entry is defined, not assigned, so a setter on Array.prototype never
  // sees the result being built.
  Napi::Array foundApps(env, apps);
  Napi::Array result = Napi::Array::New(env, owners.size());
  uint32_t next = 0;
  for (uint32_t i = 0; i < owners.size(); ++i) {
    Napi::Value entry = owners[i] ? foundApps.Get(next++) : env.Null();
    if (env.IsExceptionPending() || !DefineElement(env, result, i, entry)) return env.Undefined();
  }
  return result;
}
