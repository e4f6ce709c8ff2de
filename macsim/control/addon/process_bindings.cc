#include "bindings.h"
#include "macsim_control/processes.h"

namespace macsim_addon {

namespace {

namespace processes = macsim::control::processes;

// setProcessInfo({pid, parentPid = 1, responsiblePid?, otherUser = false})
Napi::Value SetProcessInfo(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  std::optional<Napi::Object> options = ObjectArg(env, info[0], "process");
  if (!options) return env.Undefined();
  processes::ProcessSpec description;
  std::optional<int32_t> pid = PidArg(env, options->Get("pid"), "pid");
  if (!pid) return env.Undefined();
  description.pid = *pid;
  Napi::Value parent = options->Get("parentPid");
  if (env.IsExceptionPending()) return env.Undefined();
  if (!parent.IsUndefined()) {
    std::optional<int32_t> parentPid = PidArg(env, parent, "parentPid");
    if (!parentPid) return env.Undefined();
    description.parentPid = *parentPid;
  }
  Napi::Value responsible = options->Get("responsiblePid");
  if (env.IsExceptionPending()) return env.Undefined();
  if (!responsible.IsUndefined() && !responsible.IsNull()) {
    std::optional<int32_t> responsiblePid = PidArg(env, responsible, "responsiblePid");
    if (!responsiblePid) return env.Undefined();
    description.responsiblePid = *responsiblePid;
  }
  Napi::Value otherUser = options->Get("otherUser");
  if (env.IsExceptionPending()) return env.Undefined();
  if (!otherUser.IsUndefined()) {
    std::optional<bool> other = BoolArg(env, otherUser, "otherUser");
    if (!other) return env.Undefined();
    description.otherUser = *other;
  }
  processes::SetProcess(description);
  return env.Undefined();
}

}  // namespace

void RegisterProcesses(Napi::Env env, Napi::Object exports) {
  SetFunction(env, exports, "setProcessInfo", SetProcessInfo);
  SetFunction(env, exports, "removeProcessInfo", [](const Napi::CallbackInfo& info) -> Napi::Value {
    // The process is removed only if the id could be read.
    if (std::optional<int32_t> pid = PidArg(info.Env(), info[0], "pid")) processes::RemoveProcess(*pid);
    return info.Env().Undefined();
  });
  SetFunction(env, exports, "setResponsibilityLookupPresent", [](const Napi::CallbackInfo& info) -> Napi::Value {
    if (auto present = BoolArg(info.Env(), info[0], "present")) processes::SetResponsibilityLookupPresent(*present);
    return info.Env().Undefined();
  });
  SetFunction(env, exports, "responsibilityLookupCount", [](const Napi::CallbackInfo& info) -> Napi::Value {
    return Napi::Number::New(info.Env(), static_cast<double>(processes::ResponsibilityLookupCount()));
  });
}

}  // namespace macsim_addon
