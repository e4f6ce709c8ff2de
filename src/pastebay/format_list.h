// The pasteboard's type names as a JavaScript array, made fast and by
// definition. Strings go in chunks, as arguments, to a small function
// compiled once per environment, which stores them into an array whose
// elements already exist: a setter or read-only element on Array.prototype
// never sees the list being built, and there is no Node-API call per element
// besides the string itself.
#pragma once

#include <node_api.h>

#include <vector>

namespace pastebay {

// Compiles a list function; nullptr, with an exception pending, when it
// cannot be made.
napi_value MakeFormatListFunction(napi_env env);

// Keeps a new list function as the module's instance data for this
// environment. False, with an exception pending, when it cannot be made.
bool InstallFormatList(napi_env env);

// The environment's list function, or nullptr.
napi_value FormatListFunction(napi_env env);

// The names (NUL-terminated UTF-8) in order, made by `function`; nullptr,
// with an exception pending, when the array could not be made.
napi_value ToJsFormatList(napi_env env, napi_value function, const std::vector<const char*>& names);

}  // namespace pastebay
