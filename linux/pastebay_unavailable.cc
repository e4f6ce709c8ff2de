// Pastebay on Linux: not available yet. Every function throws the same
// plain error, so a caller learns at once instead of seeing an empty
// clipboard.
#include "functions.h"

namespace pastebay {
namespace {

Napi::Value Unavailable(const Napi::CallbackInfo& info) {
  Napi::Error::New(info.Env(), "Pastebay is not available on this platform yet").ThrowAsJavaScriptException();
  return info.Env().Undefined();
}

}  // namespace

Napi::Value Write(const Napi::CallbackInfo& info) { return Unavailable(info); }
Napi::Value Formats(const Napi::CallbackInfo& info) { return Unavailable(info); }
Napi::Value Clear(const Napi::CallbackInfo& info) { return Unavailable(info); }
Napi::Value Read(const Napi::CallbackInfo& info) { return Unavailable(info); }
Napi::Value ChangeCounter(const Napi::CallbackInfo& info) { return Unavailable(info); }

}  // namespace pastebay
