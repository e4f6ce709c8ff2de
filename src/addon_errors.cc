/*
 * Leaves a JavaScript exception pending and returns normally, so the C++ caller must itself stop
 * and return right after.
 */
#include "addon_errors.h"

namespace addon_errors {

void ThrowTypeError(Napi::Env env, const char* message) {
  if (env.IsExceptionPending()) return;
  Napi::TypeError::New(env, message).ThrowAsJavaScriptException();
}

void ThrowError(Napi::Env env, const char* message) {
  if (env.IsExceptionPending()) return;
  Napi::Error::New(env, message).ThrowAsJavaScriptException();
}

}  // namespace addon_errors
