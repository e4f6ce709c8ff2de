/*
 * Exposes the simulated machine's screen-capture controls to JavaScript by adding functions to the
 * addon's exports object. The setters turn their first argument into a bool, hand it to
 * macsim::control and return undefined. The readers wrap the current setting or a counter in a
 * JavaScript value, and nothing is stored here between calls.
 */
#include "bindings.h"
#include "macsim_control/screen_capture.h"

namespace macsim_addon {

void RegisterScreenCapture(Napi::Env env, Napi::Object exports) {
  SetFunction(env, exports, "setScreenCaptureAllowed", [](const Napi::CallbackInfo& info) -> Napi::Value {
    // The condition tests whether a bool was obtained, not its value, so false still reaches the
    // setter.
    if (auto allowed = BoolArg(info.Env(), info[0], "allowed")) macsim::control::SetScreenCaptureAllowed(*allowed);
    return info.Env().Undefined();
  });
  SetFunction(env, exports, "setScreenCaptureAllowedOnRequest", [](const Napi::CallbackInfo& info) -> Napi::Value {
    if (auto allowed = BoolArg(info.Env(), info[0], "allowed")) {
      macsim::control::SetScreenCaptureAllowedOnRequest(*allowed);
    }
    return info.Env().Undefined();
  });
  SetFunction(env, exports, "screenCaptureAllowedSetting", [](const Napi::CallbackInfo& info) -> Napi::Value {
    return Napi::Boolean::New(info.Env(), macsim::control::ScreenCaptureAllowedSetting());
  });
  SetFunction(env, exports, "screenCapturePreflightCount", [](const Napi::CallbackInfo& info) -> Napi::Value {
    // JavaScript numbers are doubles, so the count stays exact up to 2^53.
    return Napi::Number::New(info.Env(), static_cast<double>(macsim::control::ScreenCapturePreflightCount()));
  });
  SetFunction(env, exports, "screenCaptureRequestCount", [](const Napi::CallbackInfo& info) -> Napi::Value {
    return Napi::Number::New(info.Env(), static_cast<double>(macsim::control::ScreenCaptureRequestCount()));
  });
  SetFunction(env, exports, "screenCapturePromptCount", [](const Napi::CallbackInfo& info) -> Napi::Value {
    return Napi::Number::New(info.Env(), static_cast<double>(macsim::control::ScreenCapturePromptCount()));
  });
}

}  // namespace macsim_addon
