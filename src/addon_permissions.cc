// The permission bridge: getPermissionStatus answers at once;
// requestPermission returns a promise settled through a thread-safe function
// of its own, since the system may answer on any thread, much later, or not
// at all.
#include <node_api.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "addon.h"
#include "addon_errors.h"
#include "addon_promise.h"
#include "permissions.h"

namespace {

constexpr char kPermissionKindExpected[] = "Permission kind expected";
constexpr char kRequestResourceName[] = "QuorvelPermissionRequest";

// Indexed by the number of the status.
constexpr const char* kStatusStrings[] = {"granted", "denied", "not-determined", "not-required", "unknown"};

const char* StatusString(PermissionStatus status) {
  const auto index = static_cast<uint32_t>(status);
  return index < std::size(kStatusStrings) ? kStatusStrings[index] : "unknown";
}

std::optional<PermissionKind> ParsePermissionKind(Napi::Value value) {
  if (value.IsEmpty() || !value.IsString()) return std::nullopt;
  const std::string text = value.As<Napi::String>().Utf8Value();
  if (text == "systemAudio") return PermissionKind::SystemAudio;
  if (text == "screenRecording") return PermissionKind::ScreenRecording;
  if (text == "accessibility") return PermissionKind::Accessibility;
  return std::nullopt;
}

// Exactly one argument, a kind string.
std::optional<PermissionKind> KindArgument(const Napi::CallbackInfo& info) {
  if (info.Length() != 1) return std::nullopt;
  return ParsePermissionKind(info[0]);
}

// One request's thread-safe function, as its completion and the
// environment's teardown share it. It is used once, by whichever settles the
// request first. Teardown takes it away: the host frees every thread-safe
// function then, released or not, while the service may still hold the
// completion and run or drop it later.
struct RequestLink {
  std::mutex mutex;
  napi_threadsafe_function function = nullptr;  // null once used or once the environment is gone
};

// The context and finalizer data of a request's thread-safe function.
struct RequestHolder {
  SettleablePromise promise;
  std::shared_ptr<RequestLink> link;
  bool watchingTeardown = false;  // ForgetFunctionAtTeardown is registered for this holder
};

// Shared by every copy of one request's completion callback, so that copies
// made and dropped along the way change nothing. The first call settles the
// request. When the last copy goes without any call (the system dropped the
// request), the request settles as Unknown: the promise resolves and the
// thread-safe function is released rather than pinning the environment.
class RequestSettlement {
 public:
  explicit RequestSettlement(std::shared_ptr<RequestLink> link) : link_(std::move(link)) {}
  ~RequestSettlement() { Settle(PermissionStatus::Unknown); }
  RequestSettlement(const RequestSettlement&) = delete;
  RequestSettlement& operator=(const RequestSettlement&) = delete;

  // On any thread. The lock only orders this against teardown: queueing
  // never waits, since the queue has no limit.
  void Settle(PermissionStatus status) {
    std::lock_guard<std::mutex> lock(link_->mutex);
    napi_threadsafe_function function = std::exchange(link_->function, nullptr);
    if (function == nullptr) return;
    auto* cell = new PermissionStatus(status);
    const napi_status queued = napi_call_threadsafe_function(function, cell, napi_tsfn_blocking);
    if (queued != napi_ok) delete cell;
    // A closing function has already dropped this thread's use of it.
    if (queued != napi_closing) napi_release_threadsafe_function(function, napi_tsfn_release);
  }

 private:
  const std::shared_ptr<RequestLink> link_;
};

class PermissionCompletion {
 public:
  explicit PermissionCompletion(std::shared_ptr<RequestLink> link)
      : settlement_(std::make_shared<RequestSettlement>(std::move(link))) {}
  void operator()(PermissionStatus status) const { settlement_->Settle(status); }

 private:
  std::shared_ptr<RequestSettlement> settlement_;
};

// Environment teardown, on the JavaScript thread: the host is about to free
// the thread-safe function, so a completion that comes later must not use it.
void ForgetFunctionAtTeardown(void* data) {
  auto* holder = static_cast<RequestHolder*>(data);
  holder->watchingTeardown = false;
  std::lock_guard<std::mutex> lock(holder->link->mutex);
  holder->link->function = nullptr;
}

void ResolvePermission(napi_env env, napi_value, void* context, void* data) {
  std::unique_ptr<PermissionStatus> cell(static_cast<PermissionStatus*>(data));
  // Torn down with the call still queued: the promise stays pending, and the
  // finalizer lets it go.
  if (env == nullptr) return;
  auto* holder = static_cast<RequestHolder*>(context);
  const char* text = StatusString(*cell);
  napi_value string = nullptr;
  napi_create_string_utf8(env, text, std::strlen(text), &string);
  holder->promise.Resolve(string);
}

void FinalizePermissionRequest(napi_env env, void* data, void*) {
  std::unique_ptr<RequestHolder> holder(static_cast<RequestHolder*>(data));
  if (holder == nullptr) return;
  if (holder->watchingTeardown && env != nullptr) {
    napi_remove_env_cleanup_hook(env, ForgetFunctionAtTeardown, holder.get());
  }
}

bool CreateRequestFunction(napi_env env, RequestHolder* holder, napi_threadsafe_function* function) {
  napi_value name = nullptr;
  if (napi_create_string_utf8(env, kRequestResourceName, NAPI_AUTO_LENGTH, &name) != napi_ok) return false;
  return napi_create_threadsafe_function(env, nullptr, nullptr, name, 0, 1, holder, FinalizePermissionRequest, holder,
                                         ResolvePermission, function) == napi_ok;
}

}  // namespace

Napi::Value MeetingDetectionAddon::GetPermissionStatusMethod(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const std::optional<PermissionKind> kind = KindArgument(info);
  if (!kind) {
    addon_errors::ThrowTypeError(env, kPermissionKindExpected);
    return env.Undefined();
  }
  return Napi::String::New(env, StatusString(GetPermissionStatus(*kind)));
}

Napi::Value MeetingDetectionAddon::RequestPermissionMethod(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const std::optional<PermissionKind> kind = KindArgument(info);
  if (!kind) {
    addon_errors::ThrowTypeError(env, kPermissionKindExpected);
    return env.Undefined();
  }

  auto holder = std::make_unique<RequestHolder>();
  napi_value promise = nullptr;
  if (!holder->promise.Create(env, PromiseMakerOf(env), &promise)) {
    addon_errors::ThrowError(env, "Failed to create permission promise");
    return env.Undefined();
  }

  napi_threadsafe_function function = nullptr;
  if (!CreateRequestFunction(env, holder.get(), &function)) {
    Napi::Error error = Napi::Error::New(env, "Failed to create permission callback");
    holder->promise.Reject(error.Value());
    return Napi::Value(env, promise);
  }

  // From here on the function's finalizer frees the holder.
  RequestHolder* request = holder.release();
  request->link = std::make_shared<RequestLink>();
  request->link->function = function;
  request->watchingTeardown = napi_add_env_cleanup_hook(env, ForgetFunctionAtTeardown, request) == napi_ok;
  RequestPermission(*kind, PermissionCompletion(request->link));
  return Napi::Value(env, promise);
}
