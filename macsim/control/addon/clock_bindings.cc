/*
 * Lets a script switch between the manual and the real clock, move time forward and inspect how
 * timers were armed. JavaScript counts in milliseconds and the control calls in nanoseconds, so
 * values are scaled by kNanosPerMilli on the way in and out. The control library holds the clock
 * and the list of armings; the functions here keep no state of their own.
 */
#include <cmath>

#include "bindings.h"
#include "macsim_control/clock.h"

namespace macsim_addon {
namespace {

constexpr double kNanosPerMilli = 1e6;

Napi::Value Advance(const Napi::CallbackInfo& info) {
  std::optional<double> milliseconds = NumberArg(info.Env(), info[0], "milliseconds");
  if (!milliseconds) return info.Env().Undefined();
  // Written as a negated >= so that NaN is refused along with negative numbers; isfinite then
  // catches infinity. Zero is accepted.
  if (!(*milliseconds >= 0) || !std::isfinite(*milliseconds)) {
    Napi::RangeError::New(info.Env(), "milliseconds: a finite number >= 0 expected").ThrowAsJavaScriptException();
    return info.Env().Undefined();
  }
  // Rounds to the nearest whole nanosecond: 1.5 becomes 1500000.
  macsim::control::Advance(static_cast<uint64_t>(std::llround(*milliseconds * kNanosPerMilli)));
  return info.Env().Undefined();
}

// Nanosecond values as numbers of milliseconds; DISPATCH_TIME_FOREVER as null.
Napi::Value Millis(Napi::Env env, uint64_t nanoseconds) {
  // Tested before the division, since the all-ones value would otherwise come out as a huge but
  // ordinary number. 250000000 gives 250.
  if (nanoseconds == ~0ull) return env.Null();
  return Napi::Number::New(env, static_cast<double>(nanoseconds) / kNanosPerMilli);
}

Napi::Value TimerArmings(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const auto armings = macsim::control::TimerArmings();
  Napi::Array result = Napi::Array::New(env, armings.size());
  for (size_t i = 0; i < armings.size(); ++i) {
    const auto& arming = armings[i];
    Napi::Object object = Napi::Object::New(env);
    object.Set("timer", Napi::Number::New(env, static_cast<double>(arming.timer)));
    // The start time has its own marker for a timer that is not due, kNever, so it is compared
    // here and does not go through Millis.
    object.Set("start", arming.start == macsim::control::kNever
                            ? env.Null()
                            : Napi::Number::New(env, static_cast<double>(arming.start) / kNanosPerMilli));
    object.Set("interval", Millis(env, arming.interval));
    object.Set("leeway", Millis(env, arming.leeway));
    result.Set(static_cast<uint32_t>(i), object);
  }
  return result;
}

}  // namespace

void RegisterClock(Napi::Env env, Napi::Object exports) {
  SetFunction(env, exports, "useManualClock", [](const Napi::CallbackInfo& info) -> Napi::Value {
    macsim::control::UseManualClock();
    return info.Env().Undefined();
  });
  SetFunction(env, exports, "useRealClock", [](const Napi::CallbackInfo& info) -> Napi::Value {
    macsim::control::UseRealClock();
    return info.Env().Undefined();
  });
  SetFunction(env, exports, "advance", Advance);
  SetFunction(env, exports, "waitUntilIdle", [](const Napi::CallbackInfo& info) -> Napi::Value {
    // Runs on the JavaScript thread, so the script is held up until the call returns.
    macsim::control::WaitUntilIdle();
    return info.Env().Undefined();
  });
  SetFunction(env, exports, "timerArmings", TimerArmings);
  SetFunction(env, exports, "clearTimerArmings", [](const Napi::CallbackInfo& info) -> Napi::Value {
    macsim::control::ClearTimerArmings();
    return info.Env().Undefined();
  });
  SetFunction(env, exports, "failNextTimerCreations", [](const Napi::CallbackInfo& info) -> Napi::Value {
    // A bad count leaves the TypeError pending and the setting untouched; the undefined returned
    // below is then ignored.
    if (auto count = Uint32Arg(info.Env(), info[0], "count")) {
      macsim::control::FailNextTimerCreations(static_cast<int>(*count));
    }
    return info.Env().Undefined();
  });
}

}  // namespace macsim_addon
