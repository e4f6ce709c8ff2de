#include <map>

#include "bindings.h"
#include "macsim_control/audio.h"

namespace macsim_addon {
namespace {

namespace audio = macsim::control::audio;
using audio::Operation;

// The optional trailing `notify` argument of every change; true when absent.
std::optional<bool> NotifyArg(const Napi::CallbackInfo& info, size_t index) {
  if (info.Length() <= index || info[index].IsUndefined()) return true;
  return BoolArg(info.Env(), info[index], "notify");
}

std::optional<audio::ProcessSpec> ProcessSpecArg(Napi::Env env, Napi::Value value) {
  std::optional<Napi::Object> options = ObjectArg(env, value, "process");
  if (!options) return std::nullopt;
  audio::ProcessSpec description;
  auto pid = Uint32Option(*options, "pid", 0);
  auto input = BoolOption(*options, "input", false);
  auto output = BoolOption(*options, "output", false);
  auto convertible = BoolOption(*options, "bundleIdConvertible", true);
  auto hasIsRunning = BoolOption(*options, "hasIsRunning", true);
  auto hasIsRunningInput = BoolOption(*options, "hasIsRunningInput", true);
  auto hasIsRunningOutput = BoolOption(*options, "hasIsRunningOutput", true);
  if (!pid || !input || !output || !convertible || !hasIsRunning || !hasIsRunningInput || !hasIsRunningOutput) {
    return std::nullopt;
  }
  Napi::Value bundleId = options->Get("bundleId");
  if (env.IsExceptionPending()) return std::nullopt;
  if (!bundleId.IsUndefined() && !bundleId.IsNull()) {
    auto text = StringArg(env, bundleId, "bundleId");
    if (!text) return std::nullopt;
    description.bundleId = *text;
  }
  description.pid = *pid;
  description.input = *input;
  description.output = *output;
  description.bundleIdConvertible = *convertible;
  description.hasIsRunning = *hasIsRunning;
  description.hasIsRunningInput = *hasIsRunningInput;
  description.hasIsRunningOutput = *hasIsRunningOutput;
  return description;
}

Napi::Value AddProcess(const Napi::CallbackInfo& info) {
  auto description = ProcessSpecArg(info.Env(), info[0]);
  auto notify = description ? NotifyArg(info, 1) : std::nullopt;
  if (!notify) return info.Env().Undefined();
  return Napi::Number::New(info.Env(), audio::AddProcess(*description, *notify));
}

// (id, notify?) changes of one object.
template <void (*Change)(AudioObjectID, bool)>
Napi::Value ObjectChange(const Napi::CallbackInfo& info) {
  auto id = Uint32Arg(info.Env(), info[0], "object");
  auto notify = id ? NotifyArg(info, 1) : std::nullopt;
  if (notify) Change(*id, *notify);
  return info.Env().Undefined();
}

// (id, flag, notify?) changes of one object.
template <void (*Change)(AudioObjectID, bool, bool)>
Napi::Value FlagChange(const Napi::CallbackInfo& info) {
  auto id = Uint32Arg(info.Env(), info[0], "object");
  auto flag = id ? BoolArg(info.Env(), info[1], "value") : std::nullopt;
  auto notify = flag ? NotifyArg(info, 2) : std::nullopt;
  if (notify) Change(*id, *flag, *notify);
  return info.Env().Undefined();
}

Napi::Value SetProcessBundleId(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  auto id = Uint32Arg(env, info[0], "object");
  if (!id) return env.Undefined();
  std::optional<std::string> bundleId;
  if (!info[1].IsNull() && !info[1].IsUndefined()) {
    bundleId = StringArg(env, info[1], "bundleId");
    if (!bundleId) return env.Undefined();
  }
  bool convertible = true;
  if (!info[2].IsUndefined()) {
    auto flag = BoolArg(env, info[2], "convertible");
    if (!flag) return env.Undefined();
    convertible = *flag;
  }
  audio::SetProcessBundleId(*id, bundleId, convertible);
  return env.Undefined();
}

Napi::Value AddDevice(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  audio::DeviceSpec description;
  if (!info[0].IsUndefined()) {
    auto options = ObjectArg(env, info[0], "device");
    if (!options) return env.Undefined();
    auto streams = Uint32Option(*options, "inputStreams", 0);
    auto running = streams ? BoolOption(*options, "runningSomewhere", false) : std::nullopt;
    if (!running) return env.Undefined();
    description.inputStreams = *streams;
    description.runningSomewhere = *running;
  }
  auto notify = NotifyArg(info, 1);
  if (!notify) return env.Undefined();
  return Napi::Number::New(env, audio::AddDevice(description, *notify));
}

Napi::Value SetDeviceInputStreams(const Napi::CallbackInfo& info) {
  auto id = Uint32Arg(info.Env(), info[0], "object");
  auto streams = id ? Uint32Arg(info.Env(), info[1], "inputStreams") : std::nullopt;
  auto notify = streams ? NotifyArg(info, 2) : std::nullopt;
  if (notify) audio::SetDeviceInputStreams(*id, *streams, *notify);
  return info.Env().Undefined();
}

std::optional<AudioObjectID> ObjectOption(Napi::Env env, Napi::Object options) {
  Napi::Value object = options.Get("object");
  if (env.IsExceptionPending()) return std::nullopt;
  if (object.IsString() && object.As<Napi::String>().Utf8Value() == "any") return audio::kAnyObject;
  return Uint32Arg(env, object, "object");
}

std::optional<Operation> OperationArg(Napi::Env env, Napi::Value value) {
  static const std::map<std::string, Operation> kOperations = {
      {"hasProperty", Operation::kHasProperty},     {"getSize", Operation::kGetSize},
      {"getData", Operation::kGetData},             {"addListener", Operation::kAddListener},
      {"removeListener", Operation::kRemoveListener}};
  auto name = StringArg(env, value, "operation");
  if (!name) return std::nullopt;
  auto it = kOperations.find(*name);
  if (it == kOperations.end()) {
    Napi::TypeError::New(env, "operation: one of hasProperty, getSize, getData, addListener, removeListener expected")
        .ThrowAsJavaScriptException();
    return std::nullopt;
  }
  return it->second;
}

// A status given as a number or as a four-character code ('what').
std::optional<int32_t> StatusOption(Napi::Env env, Napi::Object options) {
  Napi::Value status = options.Get("status");
  if (env.IsExceptionPending()) return std::nullopt;
  if (status.IsUndefined()) return static_cast<int32_t>(kAudioHardwareUnspecifiedError);
  if (status.IsNumber()) return status.As<Napi::Number>().Int32Value();
  auto code = FourCharCodeArg(env, status, "status");
  if (!code) return std::nullopt;
  return static_cast<int32_t>(*code);
}

Napi::Value InjectFailure(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  auto options = ObjectArg(env, info[0], "failure");
  if (!options) return env.Undefined();
  auto object = ObjectOption(env, *options);
  auto selector = object ? FourCharCodeArg(env, options->Get("selector"), "selector") : std::nullopt;
  auto operation = selector ? OperationArg(env, options->Get("operation")) : std::nullopt;
  auto status = operation ? StatusOption(env, *options) : std::nullopt;
  auto times = status ? Int32Option(*options, "times", audio::kAlways) : std::nullopt;
  if (times) audio::InjectFailure(*object, *selector, *operation, *status, *times);
  return env.Undefined();
}

template <void (*Set)(AudioObjectID, AudioObjectPropertySelector, uint32_t, int)>
Napi::Value SizeQuirk(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  auto options = ObjectArg(env, info[0], "quirk");
  if (!options) return env.Undefined();
  auto object = ObjectOption(env, *options);
  auto selector = object ? FourCharCodeArg(env, options->Get("selector"), "selector") : std::nullopt;
  auto size = selector ? Uint32Arg(env, options->Get("size"), "size") : std::nullopt;
  auto times = size ? Int32Option(*options, "times", audio::kAlways) : std::nullopt;
  if (times) Set(*object, *selector, *size, *times);
  return env.Undefined();
}

Napi::Value CallCount(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  auto object = Uint32Arg(env, info[0], "object");
  auto selector = object ? FourCharCodeArg(env, info[1], "selector") : std::nullopt;
  auto operation = selector ? OperationArg(env, info[2]) : std::nullopt;
  if (!operation) return env.Undefined();
  return Napi::Number::New(env, static_cast<double>(audio::CallCount(*object, *selector, *operation)));
}

Napi::Value Listeners(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const auto listeners = audio::Listeners();
  Napi::Array result = Napi::Array::New(env, listeners.size());
  for (size_t i = 0; i < listeners.size(); ++i) {
    Napi::Object listener = Napi::Object::New(env);
    listener.Set("object", Napi::Number::New(env, listeners[i].object));
    listener.Set("selector", FourCharCodeText(listeners[i].selector));
    listener.Set("scope", FourCharCodeText(listeners[i].scope));
    listener.Set("element", Napi::Number::New(env, listeners[i].element));
    result.Set(static_cast<uint32_t>(i), listener);
  }
  return result;
}

Napi::Value Notify(const Napi::CallbackInfo& info) {
  auto object = Uint32Arg(info.Env(), info[0], "object");
  auto selector = object ? FourCharCodeArg(info.Env(), info[1], "selector") : std::nullopt;
  if (selector) audio::Notify(*object, *selector);
  return info.Env().Undefined();
}

// The renumbering as an array of [oldId, newId] pairs.
Napi::Value RestartService(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const auto renumbered = audio::RestartService();
  Napi::Array result = Napi::Array::New(env, renumbered.size());
  for (size_t i = 0; i < renumbered.size(); ++i) {
    Napi::Array pair = Napi::Array::New(env, 2);
    pair.Set(0u, Napi::Number::New(env, renumbered[i].first));
    pair.Set(1u, Napi::Number::New(env, renumbered[i].second));
    result.Set(static_cast<uint32_t>(i), pair);
  }
  return result;
}

}  // namespace

void RegisterAudio(Napi::Env env, Napi::Object exports) {
  SetFunction(env, exports, "addProcess", AddProcess);
  SetFunction(env, exports, "removeProcess", ObjectChange<audio::RemoveProcess>);
  SetFunction(env, exports, "setProcessInput", FlagChange<audio::SetProcessInput>);
  SetFunction(env, exports, "setProcessOutput", FlagChange<audio::SetProcessOutput>);
  SetFunction(env, exports, "setProcessBundleId", SetProcessBundleId);
  SetFunction(env, exports, "addDevice", AddDevice);
  SetFunction(env, exports, "removeDevice", ObjectChange<audio::RemoveDevice>);
  SetFunction(env, exports, "setDeviceRunningSomewhere", FlagChange<audio::SetDeviceRunningSomewhere>);
  SetFunction(env, exports, "setDeviceInputStreams", SetDeviceInputStreams);
  SetFunction(env, exports, "setProcessObjectListSupported", [](const Napi::CallbackInfo& info) -> Napi::Value {
    if (auto supported = BoolArg(info.Env(), info[0], "supported")) audio::SetProcessObjectListSupported(*supported);
    return info.Env().Undefined();
  });
  SetFunction(env, exports, "notify", Notify);
  SetFunction(env, exports, "restartAudioService", RestartService);
  SetFunction(env, exports, "setAudioCallCost", [](const Napi::CallbackInfo& info) -> Napi::Value {
    Napi::Env env = info.Env();
    if (!info[0].IsNumber() || !(info[0].As<Napi::Number>().DoubleValue() >= 0) ||
        !(info[0].As<Napi::Number>().DoubleValue() <= 1e6)) {
      Napi::TypeError::New(env, "microseconds: a number from 0 to 1000000 expected").ThrowAsJavaScriptException();
      return env.Undefined();
    }
    audio::SetCallCost(static_cast<int64_t>(info[0].As<Napi::Number>().DoubleValue() * 1000));
    return env.Undefined();
  });
  SetFunction(env, exports, "setGrownListAnswersBadSize", [](const Napi::CallbackInfo& info) -> Napi::Value {
    if (auto enabled = BoolArg(info.Env(), info[0], "enabled")) audio::SetGrownListAnswersBadSize(*enabled);
    return info.Env().Undefined();
  });
  SetFunction(env, exports, "injectFailure", InjectFailure);
  SetFunction(env, exports, "setReportedSize", SizeQuirk<audio::SetReportedSize>);
  SetFunction(env, exports, "setReturnedSize", SizeQuirk<audio::SetReturnedSize>);
  SetFunction(env, exports, "callCount", CallCount);
  SetFunction(env, exports, "listeners", Listeners);
}

}  // namespace macsim_addon
