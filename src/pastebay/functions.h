// The Pastebay module's five operations over the general pasteboard. Each is
// one JavaScript function: free, stateless, asking the platform afresh.
#pragma once

#include <napi.h>

namespace pastebay {

// write(items): replaces the pasteboard's contents; the number of items.
Napi::Value Write(const Napi::CallbackInfo& info);
// formats(): the pasteboard's type names, in its order.
Napi::Value Formats(const Napi::CallbackInfo& info);
// clear(): empties the pasteboard; null.
Napi::Value Clear(const Napi::CallbackInfo& info);
// read(format): a new Buffer with a copy of the format's data (empty when none).
Napi::Value Read(const Napi::CallbackInfo& info);
// changeCounter(): the pasteboard's change count, as a number.
Napi::Value ChangeCounter(const Napi::CallbackInfo& info);

}  // namespace pastebay
