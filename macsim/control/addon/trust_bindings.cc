/*
 * Lets JavaScript script this process's simulated accessibility trust and read how often it was
 * checked or prompted for. The setters forward one bool to macsim::control, and the counters are
 * read afresh on each call, so nothing is cached here.
 */
#include "bindings.h"
#include "macsim_control/accessibility_trust.h"

namespace macsim_addon {

void RegisterAccessibilityTrust(Napi::Env env, Napi::Object exports) {
  SetFunction(env, exports, "setAccessibilityTrusted", [](const Napi::CallbackInfo& info) -> Napi::Value {
    if (auto trusted = BoolArg(info.Env(), info[0], "trusted")) macsim::control::SetAccessibilityTrusted(*trusted);
    return info.Env().Undefined();
  });
  SetFunction(env, exports, "accessibilityPromptCount", [](const Napi::CallbackInfo& info) -> Napi::Value {
    return Napi::Number::New(info.Env(), static_cast<double>(macsim::control::AccessibilityPromptCount()));
  });
  SetFunction(env, exports, "setAccessibilityTrustedOnPrompt", [](const Napi::CallbackInfo& info) -> Napi::Value {
    // An argument that yields no bool leaves the earlier answer in place, and the lambda still
    // returns undefined.
    if (auto trusted = BoolArg(info.Env(), info[0], "trusted")) macsim::control::SetAccessibilityTrustedOnPrompt(*trusted);
    return info.Env().Undefined();
  });
  SetFunction(env, exports, "accessibilityTrustCheckWithOptionsCount", [](const Napi::CallbackInfo& info) -> Napi::Value {
    return Napi::Number::New(info.Env(),
                             static_cast<double>(macsim::control::AccessibilityTrustCheckWithOptionsCount()));
  });
}

}  // namespace macsim_addon
