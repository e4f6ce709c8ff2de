// The module's error convention. A bad argument throws a TypeError with a
// fixed message, a host resource that cannot be made throws an Error; neither
// is raised on top of an exception already pending (a caller's getter that
// threw), which then reaches the caller unchanged.
#pragma once

#include <napi.h>

namespace addon_errors {

void ThrowTypeError(Napi::Env env, const char* message);
void ThrowError(Napi::Env env, const char* message);

}  // namespace addon_errors
