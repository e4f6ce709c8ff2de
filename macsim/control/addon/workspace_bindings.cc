/*
 * Lets JavaScript add and remove the simulated workspace's running applications, and control and
 * count turns of the main run loop. Arguments are converted here first; a failed conversion comes
 * back as an empty optional or false, and the caller then returns undefined without touching the
 * workspace. Adding and removing share one process id conversion, so both reduce a number to the
 * same 32 bits.
 */
#include <cmath>

#include "bindings.h"
#include "macsim_control/run_loop.h"
#include "macsim_control/workspace.h"

namespace macsim_addon {

// A process id: an integer from -2^31 to 2^32 - 1, taken as 32 bits, so that
// 4294967295 and -1 name the same process, as they do on the system.
std::optional<int32_t> PidArg(Napi::Env env, Napi::Value value, const char* name) {
  std::optional<double> number = NumberArg(env, value, name);
  if (!number) return std::nullopt;
  // The negated range test also refuses NaN, for which both comparisons are false; 1.5 is in range
  // but fails the trunc test.
  if (!(*number >= -2147483648.0 && *number <= 4294967295.0) || std::trunc(*number) != *number) {
    if (!env.IsExceptionPending()) {
      Napi::TypeError::New(env, std::string(name) + ": a 32-bit process id expected").ThrowAsJavaScriptException();
    }
    return std::nullopt;
  }
  // Going through int64_t keeps the conversion from double in range: 4294967295 becomes 0xFFFFFFFF
  // and then -1, while -1 ends as -1 again.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(*number)));
}

namespace {

namespace workspace = macsim::control::workspace;

// An optional string member: absent, undefined or null give nothing.
bool OptionalString(Napi::Object options, const char* name, std::optional<std::string>* out) {
  Napi::Value value = options.Get(name);
  // Reading a member can run a JavaScript getter, which may throw.
  if (options.Env().IsExceptionPending()) return false;
  // True means no failure, not that text was found; *out stays as it was.
  if (value.IsUndefined() || value.IsNull()) return true;
  std::optional<std::string> text = StringArg(options.Env(), value, name);
  if (!text) return false;
  *out = std::move(text);
  return true;
}

std::optional<long> ActivationPolicyOption(Napi::Object options) {
  Napi::Env env = options.Env();
  Napi::Value value = options.Get("activationPolicy");
  if (env.IsExceptionPending()) return std::nullopt;
  // Only undefined gets the default; null matches neither branch below and ends in the TypeError.
  if (value.IsUndefined()) return 0;
  if (value.IsString()) {
    const std::string policy = value.As<Napi::String>().Utf8Value();
    if (policy == "regular") return 0;
    if (policy == "accessory") return 1;
    if (policy == "prohibited") return 2;
  } else if (value.IsNumber()) {
    const double number = value.As<Napi::Number>().DoubleValue();
    // The bound keeps the cast within a 64-bit long and refuses infinity, which equals its own
    // trunc. Integers beyond the three named policies, such as 7, pass unchanged.
    if (std::trunc(number) == number && std::fabs(number) < 1e15) return static_cast<long>(number);
  }
  Napi::TypeError::New(env, "activationPolicy: 'regular', 'accessory', 'prohibited' or an integer expected")
      .ThrowAsJavaScriptException();
  return std::nullopt;
}

Napi::Value AddRunningApplication(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  std::optional<Napi::Object> options = ObjectArg(env, info[0], "application");
  if (!options) return env.Undefined();
  workspace::RunningApplicationSpec description;
  std::optional<int32_t> pid = PidArg(env, options->Get("pid"), "pid");
  if (!pid) return env.Undefined();
  description.pid = *pid;
  std::optional<long> policy = ActivationPolicyOption(*options);
  if (!policy) return env.Undefined();
  description.activationPolicy = *policy;
  if (!OptionalString(*options, "bundleId", &description.bundleId)) return env.Undefined();
  if (!OptionalString(*options, "localizedName", &description.localizedName)) return env.Undefined();
  // Reached only once every member has converted, so a bad one adds no half-described application.
  workspace::AddRunningApplication(description);
  return env.Undefined();
}

Napi::Value RemoveRunningApplication(const Napi::CallbackInfo& info) {
  if (std::optional<int32_t> pid = PidArg(info.Env(), info[0], "pid")) workspace::RemoveRunningApplication(*pid);
  return info.Env().Undefined();
}

}  // namespace

void RegisterWorkspace(Napi::Env env, Napi::Object exports) {
  SetFunction(env, exports, "addRunningApplication", AddRunningApplication);
  SetFunction(env, exports, "removeRunningApplication", RemoveRunningApplication);
  SetFunction(env, exports, "setMainRunLoopTurnsByItself", [](const Napi::CallbackInfo& info) -> Napi::Value {
    if (auto turns = BoolArg(info.Env(), info[0], "turns")) macsim::control::SetMainRunLoopTurnsByItself(*turns);
    return info.Env().Undefined();
  });
  SetFunction(env, exports, "mainRunLoopTurnCount", [](const Napi::CallbackInfo& info) -> Napi::Value {
    return Napi::Number::New(info.Env(), static_cast<double>(macsim::control::MainRunLoopTurnCount()));
  });
}

}  // namespace macsim_addon
