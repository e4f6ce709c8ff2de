/*
 * Exposes the machine-wide controls: reset and process relaunch, counters of live objects, queues
 * and heap bytes, and the screen lock counter. The functions take no arguments and pass straight
 * through to the control library, so there is nothing to check first.
 */
#include "bindings.h"
#include "macsim_control/machine.h"
#include "macsim_control/screen_lock.h"

namespace macsim_addon {

void RegisterMachine(Napi::Env env, Napi::Object exports) {
  SetFunction(env, exports, "reset", [](const Napi::CallbackInfo& info) -> Napi::Value {
    macsim::control::Reset();
    return info.Env().Undefined();
  });
  SetFunction(env, exports, "relaunchProcess", [](const Napi::CallbackInfo& info) -> Napi::Value {
    macsim::control::RelaunchProcess();
    return info.Env().Undefined();
  });
  SetFunction(env, exports, "liveObjectCount", [](const Napi::CallbackInfo& info) -> Napi::Value {
    return Napi::Number::New(info.Env(), static_cast<double>(macsim::control::LiveObjectCount()));
  });
  SetFunction(env, exports, "liveQueueCount", [](const Napi::CallbackInfo& info) -> Napi::Value {
    return Napi::Number::New(info.Env(), static_cast<double>(macsim::control::LiveQueueCount()));
  });
  SetFunction(env, exports, "heapBytesInUse", [](const Napi::CallbackInfo& info) -> Napi::Value {
    // Sent as a double, which is exact up to 2^53 bytes.
    return Napi::Number::New(info.Env(), static_cast<double>(macsim::control::HeapBytesInUse()));
  });
}

// A group of its own, which Init registers separately from RegisterMachine although both sit here.
void RegisterScreenLock(Napi::Env env, Napi::Object exports) {
  SetFunction(env, exports, "screenLockCount", [](const Napi::CallbackInfo& info) -> Napi::Value {
    return Napi::Number::New(info.Env(), static_cast<double>(macsim::control::ScreenLockCount()));
  });
}

}  // namespace macsim_addon
