/*
 * Starts the addon and holds the helpers that turn JavaScript values into C++ ones. Init runs when
 * Node loads the module and hands one exports object to the Register functions, which add to it.
 * The readers signal failure in two ways at once: a JavaScript exception is left pending and the
 * returned optional is empty, so a caller must test the optional before going on. The option
 * readers fetch a member, put the fallback in place of a missing one, and leave the type check to
 * the argument readers.
 */
#include "bindings.h"

#include "keep_module_loaded.h"

namespace macsim_addon {
namespace {

void ThrowTypeError(Napi::Env env, const char* name, const char* expected) {
  // An exception already pending, such as one from a getter that ran to fetch the value, is kept,
  // so the script sees the first error.
  if (env.IsExceptionPending()) return;
  Napi::TypeError::New(env, std::string(name) + ": " + expected + " expected").ThrowAsJavaScriptException();
}

bool Absent(Napi::Value value) { return value.IsEmpty() || value.IsUndefined(); }

}  // namespace

std::optional<uint32_t> Uint32Arg(Napi::Env env, Napi::Value value, const char* name) {
  if (value.IsEmpty() || !value.IsNumber()) {
    ThrowTypeError(env, name, "an unsigned 32-bit number");
    return std::nullopt;
  }
  const double number = value.As<Napi::Number>().DoubleValue();
  // NaN fails both comparisons, so the negated test refuses it. The range test comes first because
  // casting a double outside the uint64_t range is undefined. 4294967295 passes; 4294967296 and
  // 1.5 do not.
  if (!(number >= 0 && number <= 4294967295.0) || number != static_cast<double>(static_cast<uint64_t>(number))) {
    ThrowTypeError(env, name, "an unsigned 32-bit number");
    return std::nullopt;
  }
  return static_cast<uint32_t>(number);
}

std::optional<double> NumberArg(Napi::Env env, Napi::Value value, const char* name) {
  if (value.IsEmpty() || !value.IsNumber()) {
    ThrowTypeError(env, name, "a number");
    return std::nullopt;
  }
  return value.As<Napi::Number>().DoubleValue();
}

std::optional<bool> BoolArg(Napi::Env env, Napi::Value value, const char* name) {
  if (value.IsEmpty() || !value.IsBoolean()) {
    ThrowTypeError(env, name, "a boolean");
    return std::nullopt;
  }
  return value.As<Napi::Boolean>().Value();
}

std::optional<std::string> StringArg(Napi::Env env, Napi::Value value, const char* name) {
  if (value.IsEmpty() || !value.IsString()) {
    ThrowTypeError(env, name, "a string");
    return std::nullopt;
  }
  return value.As<Napi::String>().Utf8Value();
}

std::optional<Napi::Object> ObjectArg(Napi::Env env, Napi::Value value, const char* name) {
  if (value.IsEmpty() || !value.IsObject()) {
    ThrowTypeError(env, name, "an object");
    return std::nullopt;
  }
  return value.As<Napi::Object>();
}

std::optional<uint32_t> FourCharCodeArg(Napi::Env env, Napi::Value value, const char* name) {
  if (!value.IsEmpty() && value.IsString()) {
    const std::string text = value.As<Napi::String>().Utf8Value();
    if (text.size() == 4) {
      // 'prs#' gives 0x70727323. The uint8_t step stops a byte of 0x80 or above from
      // sign-extending over the others.
      return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
             (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
    }
  }
  if (!value.IsEmpty() && value.IsNumber()) return Uint32Arg(env, value, name);
  ThrowTypeError(env, name, "a four-character code");
  return std::nullopt;
}

std::string FourCharCodeText(uint32_t code) {
  // The inverse of the packing above: four bytes, first character from the top byte, with zero
  // bytes kept.
  return std::string{char(code >> 24), char((code >> 16) & 0xFF), char((code >> 8) & 0xFF), char(code & 0xFF)};
}

std::optional<bool> BoolOption(Napi::Object options, const char* name, bool fallback) {
  Napi::Value value = options.Get(name);
  // A getter that throws yields an empty value, which Absent would take for a missing member and
  // answer with the fallback.
  if (options.Env().IsExceptionPending()) return std::nullopt;
  return Absent(value) ? std::optional<bool>(fallback) : BoolArg(options.Env(), value, name);
}

std::optional<uint32_t> Uint32Option(Napi::Object options, const char* name, uint32_t fallback) {
  Napi::Value value = options.Get(name);
  if (options.Env().IsExceptionPending()) return std::nullopt;
  return Absent(value) ? std::optional<uint32_t>(fallback) : Uint32Arg(options.Env(), value, name);
}

std::optional<int32_t> Int32Option(Napi::Object options, const char* name, int32_t fallback) {
  Napi::Value value = options.Get(name);
  if (options.Env().IsExceptionPending()) return std::nullopt;
  if (Absent(value)) return fallback;
  std::optional<double> number = NumberArg(options.Env(), value, name);
  if (!number) return std::nullopt;
  // The cast drops a fraction toward zero: 2.7 gives 2.
  return static_cast<int32_t>(*number);
}

void SetFunction(Napi::Env env, Napi::Object exports, const char* name, Napi::Function::Callback callback) {
  exports.Set(name, Napi::Function::New(env, callback, name));
}

}  // namespace macsim_addon

namespace {

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  KeepModuleLoaded();
  macsim_addon::RegisterMachine(env, exports);
  macsim_addon::RegisterClock(env, exports);
  macsim_addon::RegisterAudio(env, exports);
  macsim_addon::RegisterScreenLock(env, exports);
  macsim_addon::RegisterAccessibilityTrust(env, exports);
  macsim_addon::RegisterPasteboard(env, exports);
  macsim_addon::RegisterConsent(env, exports);
  macsim_addon::RegisterScreenCapture(env, exports);
  macsim_addon::RegisterWorkspace(env, exports);
  macsim_addon::RegisterProcesses(env, exports);
  macsim_addon::RegisterAccessibility(env, exports);
  return exports;
}

}  // namespace

NODE_API_MODULE(macsim, Init)
