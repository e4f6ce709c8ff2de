/*
 * Lets a script read and replace the simulated pasteboard, inspect the calls made on it, and
 * arrange failures such as a refused type or a change of owner in the middle of a write. Lists
 * cross the boundary by copy in both directions: vectors become fresh arrays and Buffers, and
 * script arrays become vectors of entries. EntriesArg does the inward conversion for both
 * functions that take entries, and it finishes the whole list before the control library is
 * called.
 */
#include <cmath>

#include "bindings.h"
#include "macsim_control/pasteboard.h"

namespace macsim_addon {
namespace {

namespace control = macsim::control;

Napi::Value BytesValue(Napi::Env env, const std::optional<std::vector<uint8_t>>& bytes) {
  // No data and empty data stay distinct: a missing optional gives null, an empty vector a Buffer
  // of length 0. The bytes are copied because the vector they come from is gone once the callback
  // returns.
  if (!bytes) return env.Null();
  return Napi::Buffer<uint8_t>::Copy(env, bytes->data(), bytes->size());
}

// [{ type, data: Buffer | null }] in declaration order.
Napi::Value PasteboardContents(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const std::vector<control::PasteboardEntry> entries = control::PasteboardContents();
  Napi::Array result = Napi::Array::New(env, entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    Napi::Object entry = Napi::Object::New(env);
    entry.Set("type", entries[i].type);
    entry.Set("data", BytesValue(env, entries[i].data));
    result.Set(static_cast<uint32_t>(i), entry);
  }
  return result;
}

// [{ type, data? }]: data absent or null declares the type without data.
std::optional<std::vector<control::PasteboardEntry>> EntriesArg(Napi::Env env, Napi::Value value) {
  // Also refuses a missing argument, which arrives as undefined. An empty array passes and gives
  // an empty list.
  if (!value.IsArray()) {
    Napi::TypeError::New(env, "entries: an array expected").ThrowAsJavaScriptException();
    return std::nullopt;
  }
  Napi::Array items = value.As<Napi::Array>();
  std::vector<control::PasteboardEntry> entries;
  for (uint32_t i = 0; i < items.Length(); ++i) {
    std::optional<Napi::Object> item = ObjectArg(env, items.Get(i), "entry");
    if (!item) return std::nullopt;
    // If a getter for type throws, StringArg receives an empty value and fails, and ThrowTypeError
    // leaves the getter's exception in place, so no separate check is needed here.
    std::optional<std::string> type = StringArg(env, item->Get("type"), "type");
    if (!type) return std::nullopt;
    control::PasteboardEntry entry{*type, std::nullopt};
    Napi::Value data = item->Get("data");
    // Must come before the tests on data, which would otherwise run on the empty value of a failed
    // Get.
    if (env.IsExceptionPending()) return std::nullopt;
    if (!data.IsUndefined() && !data.IsNull()) {
      if (!data.IsBuffer()) {
        Napi::TypeError::New(env, "data: a Buffer expected").ThrowAsJavaScriptException();
        return std::nullopt;
      }
      auto buffer = data.As<Napi::Buffer<uint8_t>>();
      // Copies the bytes, so later writes to the Buffer by the script do not reach the entry.
      entry.data = std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Length());
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

Napi::Value SetPasteboardContents(const Napi::CallbackInfo& info) {
  // One bad entry makes the whole list fail, and the contents then stay as they were.
  if (auto entries = EntriesArg(info.Env(), info[0])) control::SetPasteboardContents(*entries);
  return info.Env().Undefined();
}

// takePasteboardOwnershipDuringNextWrite({ entries, afterSets? })
Napi::Value TakeOwnershipDuringNextWrite(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  std::optional<Napi::Object> options = ObjectArg(env, info[0], "takeover");
  if (!options) return env.Undefined();
  Napi::Value entriesValue = options->Get("entries");
  if (env.IsExceptionPending()) return env.Undefined();
  auto entries = EntriesArg(env, entriesValue);
  // Read only when the entries were good, so afterSets having a value also means that entries has
  // one. Left out, it is 0.
  auto afterSets = entries ? Uint32Option(*options, "afterSets", 0) : std::nullopt;
  if (afterSets) {
    control::TakePasteboardOwnershipDuringNextWrite({std::move(*entries), static_cast<int>(*afterSets)});
  }
  return env.Undefined();
}

// [{ operation: 'declareTypes', types } | { operation: 'setData', type, length, accepted }]
Napi::Value PasteboardCalls(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const std::vector<control::PasteboardCall> calls = control::PasteboardCalls();
  Napi::Array result = Napi::Array::New(env, calls.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    const control::PasteboardCall& call = calls[i];
    Napi::Object entry = Napi::Object::New(env);
    // The kind decides which fields the script sees: types for a declaration; type, length and
    // accepted for a write.
    if (call.kind == control::PasteboardCall::Kind::kDeclareTypes) {
      entry.Set("operation", "declareTypes");
      Napi::Array types = Napi::Array::New(env, call.types.size());
      for (size_t t = 0; t < call.types.size(); ++t) types.Set(static_cast<uint32_t>(t), call.types[t]);
      entry.Set("types", types);
    } else {
      entry.Set("operation", "setData");
      entry.Set("type", call.type);
      entry.Set("length", static_cast<double>(call.length));
      entry.Set("accepted", call.accepted);
    }
    result.Set(static_cast<uint32_t>(i), entry);
  }
  return result;
}

}  // namespace

void RegisterPasteboard(Napi::Env env, Napi::Object exports) {
  SetFunction(env, exports, "pasteboardContents", PasteboardContents);
  SetFunction(env, exports, "setPasteboardContents", SetPasteboardContents);
  SetFunction(env, exports, "pasteboardCalls", PasteboardCalls);
  SetFunction(env, exports, "takePasteboardOwnershipDuringNextWrite", TakeOwnershipDuringNextWrite);
  SetFunction(env, exports, "setPasteboardAliases", [](const Napi::CallbackInfo& info) -> Napi::Value {
    if (auto enabled = BoolArg(info.Env(), info[0], "enabled")) control::SetPasteboardAliases(*enabled);
    return info.Env().Undefined();
  });
  SetFunction(env, exports, "pasteboardChangeCount", [](const Napi::CallbackInfo& info) -> Napi::Value {
    return Napi::Number::New(info.Env(), static_cast<double>(control::PasteboardChangeCount()));
  });
  SetFunction(env, exports, "setPasteboardChangeCount", [](const Napi::CallbackInfo& info) -> Napi::Value {
    Napi::Env env = info.Env();
    std::optional<double> count = NumberArg(env, info[0], "count");
    if (!count) return env.Undefined();
    // trunc refuses fractions, and NaN because it never equals itself. Infinity passes that half
    // but fails the size limit, which lies just under 2^63 (about 9.223e18) so that the cast to
    // int64_t fits. Negative counts are accepted.
    if (!(std::trunc(*count) == *count && std::fabs(*count) < 9.2e18)) {
      Napi::TypeError::New(env, "count: a 64-bit integer expected").ThrowAsJavaScriptException();
      return env.Undefined();
    }
    control::SetPasteboardChangeCount(static_cast<int64_t>(*count));
    return env.Undefined();
  });
  SetFunction(env, exports, "setPasteboardRefusesType", [](const Napi::CallbackInfo& info) -> Napi::Value {
    auto type = StringArg(info.Env(), info[0], "type");
    // Skipped when the type was refused, so the call below runs only with both arguments read.
    auto refuses = type ? BoolArg(info.Env(), info[1], "refuses") : std::nullopt;
    if (refuses) control::SetPasteboardRefusesType(*type, *refuses);
    return info.Env().Undefined();
  });
  SetFunction(env, exports, "setPasteboardDeclarationsRaise", [](const Napi::CallbackInfo& info) -> Napi::Value {
    if (auto raise = BoolArg(info.Env(), info[0], "raise")) control::SetPasteboardDeclarationsRaise(*raise);
    return info.Env().Undefined();
  });
  SetFunction(env, exports, "bytesCopiedIntoData", [](const Napi::CallbackInfo& info) -> Napi::Value {
    return Napi::Number::New(info.Env(), static_cast<double>(control::BytesCopiedIntoData()));
  });
}

}  // namespace macsim_addon
