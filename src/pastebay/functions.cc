// Pastebay's five functions: argument checks and the reading of the caller's
// items, the same on every platform; the pasteboard itself is the platform's
// (pasteboard.h). Reading a caller's item can run JavaScript (a getter, a
// proxy); when that throws, the call ends at once and the exception reaches
// the caller as it is.
#include "functions.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "format_list.h"
#include "pasteboard.h"

namespace pastebay {
namespace {

// A failed check: a TypeError, unless an exception is already pending, which
// then stays the one the caller sees. The functions answer null after either.
Napi::Value ThrowTypeError(Napi::Env env, const char* message) {
  if (!env.IsExceptionPending()) Napi::TypeError::New(env, message).ThrowAsJavaScriptException();
  return env.Null();
}

// Longer item lists are refused: far beyond any real write, and reading
// billions of holes would keep the call busy for hours.
constexpr uint32_t kMaxItems = 1u << 20;
constexpr const char* kTooManyItems = "Expected at most 1048576 items in the array";

// A read's data as a new Buffer: lent bytes copied once (no data: an empty
// Buffer), bytes handed over kept without a copy, freed with the Buffer.
class ReadIntoBuffer : public PasteboardRead {
 public:
  explicit ReadIntoBuffer(Napi::Env env) : env_(env) {}

  void Lend(const uint8_t* bytes, size_t length) override { result_ = Napi::Buffer<uint8_t>::Copy(env_, bytes, length); }

  void HandOver(OwnedBytes bytes, size_t length) override {
    if (bytes == nullptr || length == 0) {
      result_ = Napi::Buffer<uint8_t>::New(env_, 0);
      return;
    }
    napi_value buffer = nullptr;
    const napi_status status = napi_create_external_buffer(env_, length, bytes.get(), FreeBytes, nullptr, &buffer);
    if (status == napi_ok || status == napi_generic_failure) {
      // The host's now, freed by FreeBytes; also after a failure past the
      // point where it took them: a leak at worst, never a second free.
      bytes.release();
      if (status == napi_ok) {
        result_ = Napi::Value(env_, buffer);
        return;
      }
    } else if (status == napi_no_external_buffers_allowed) {
      // A host that allows no outside memory in its Buffers (a V8 sandbox, as
      // in Electron) gets a copy; `bytes` are freed on leaving.
      result_ = Napi::Buffer<uint8_t>::Copy(env_, static_cast<const uint8_t*>(bytes.get()), length);
      return;
    }
    // No Buffer: the read fails with the host's error, or the exception
    // already pending (bytes refused before being taken are freed on leaving).
    if (!env_.IsExceptionPending()) Napi::Error::New(env_).ThrowAsJavaScriptException();
    result_ = Napi::Value();
  }

  // The Buffer; empty, with an exception pending, where it could not be made.
  Napi::Value result() const { return result_; }

 private:
  static void FreeBytes(napi_env /*env*/, void* bytes, void* /*hint*/) { free(bytes); }

  Napi::Env env_;
  Napi::Value result_;
};

// The pasteboard takes a type name as C text, which would end at a NUL: a
// name holding one cannot be passed on exactly.
bool HasNul(const std::string& name) { return name.find('\0') != std::string::npos; }

// The bytes of a Buffer, any other typed array (element count times element
// size) or a DataView. Only called once the value passed the buffer test.
std::pair<const void*, size_t> ViewBytes(const Napi::Value& data) {
  if (data.IsDataView()) {
    const Napi::DataView view = data.As<Napi::DataView>();
    return {view.Data(), view.ByteLength()};
  }
  const Napi::Buffer<uint8_t> bytes = data.As<Napi::Buffer<uint8_t>>();
  return {bytes.Data(), bytes.Length()};
}

// Whether the items, their length read again (a getter may change the
// array), reach index `index`. A length beyond the bound throws, and answers no.
bool HasItemAt(Napi::Env env, const Napi::Array& items, uint32_t index) {
  const uint32_t length = items.Length();
  if (env.IsExceptionPending()) return false;
  if (length > kMaxItems) {
    ThrowTypeError(env, kTooManyItems);
    return false;
  }
  return index < length;
}

// The pasteboard did not store the contents: an Error (the items were fine,
// so not a TypeError), naming the format it refused when it names one (an
// empty name included).
Napi::Value ThrowNotStored(Napi::Env env, const std::optional<std::string>& refusedFormat) {
  const std::string message = refusedFormat ? "Pasteboard did not store format: " + *refusedFormat
                                            : std::string("The pasteboard did not take the contents");
  Napi::Error::New(env, message).ThrowAsJavaScriptException();
  return env.Null();
}

// The element at `index` of the items as an object; none when reading it
// threw or failed the check (an exception is then pending either way).
std::optional<Napi::Object> ItemAt(Napi::Env env, const Napi::Array& items, uint32_t index) {
  const Napi::Value item = items.Get(index);
  if (env.IsExceptionPending()) return std::nullopt;
  if (!item.IsObject()) {
    ThrowTypeError(env, "Expected an object");
    return std::nullopt;
  }
  return item.As<Napi::Object>();
}

// Whether `object` has `key` as its own property. When it has not, a TypeError
// with `missing` is pending (or whatever the check itself threw).
bool HasOwnKey(Napi::Env env, const Napi::Object& object, const Napi::String& key, const char* missing) {
  const bool has = object.HasOwnProperty(key);
  if (env.IsExceptionPending()) return false;
  if (!has) ThrowTypeError(env, missing);
  return has;
}

// No pasteboard can be reached: an Error, so that nobody takes the silence
// for an empty pasteboard. False with the Error pending.
bool Reachable(Napi::Env env) {
  if (PasteboardReachable()) return true;
  Napi::Error::New(env, "no clipboard service this process can reach").ThrowAsJavaScriptException();
  return false;
}

}  // namespace

Napi::Value Write(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (info.Length() != 1) return ThrowTypeError(env, "Expected exactly 1 argument");
  if (!info[0].IsArray()) return ThrowTypeError(env, "Expected an array");
  Napi::Array items = info[0].As<Napi::Array>();
  const uint32_t length = items.Length();
  if (env.IsExceptionPending()) return env.Null();
  if (length == 0) return ThrowTypeError(env, "Expected at least 1 item in the array");
  if (length > kMaxItems) return ThrowTypeError(env, kTooManyItems);

  const std::unique_ptr<PasteboardWrite> contents = BeginPasteboardWrite(length);
  const Napi::String formatKey = Napi::String::New(env, "format");
  const Napi::String dataKey = Napi::String::New(env, "data");
  if (env.IsExceptionPending()) return env.Null();

  std::unordered_set<std::string> declaredNames;
  // First pass: every format, checked before any data is looked at. The
  // length is read before each element: a getter may change the array.
  for (uint32_t i = 0; HasItemAt(env, items, i); ++i) {
    const std::optional<Napi::Object> item = ItemAt(env, items, i);
    if (!item) return env.Null();
    const Napi::Object& object = *item;
    if (!HasOwnKey(env, object, formatKey, "Missing key: format")) return env.Null();
    const Napi::Value format = object.Get(formatKey);
    if (env.IsExceptionPending()) return env.Null();
    if (!format.IsString()) return ThrowTypeError(env, "Invalid key: format is not a string");
    const std::string name = format.As<Napi::String>().Utf8Value();
    if (env.IsExceptionPending()) return env.Null();
    if (name.empty()) return ThrowTypeError(env, "Fromat is empty");
    if (HasNul(name)) return ThrowTypeError(env, "Invalid key: format contains a NUL character");
    contents->AddType(name);
    declaredNames.insert(name);
  }
  if (env.IsExceptionPending()) return env.Null();

  // Second pass: format and data again, each item's bytes copied as soon as
  // they are read, so later getters cannot change what gets written. The
  // pasteboard is still untouched: a failure here leaves the user's contents
  // exactly as they were.
  for (uint32_t i = 0; HasItemAt(env, items, i); ++i) {
    const std::optional<Napi::Object> item = ItemAt(env, items, i);
    if (!item) return env.Null();
    const Napi::Object& object = *item;
    if (!HasOwnKey(env, object, formatKey, "Missing key: format")) return env.Null();
    if (!HasOwnKey(env, object, dataKey, "Missing key: data")) return env.Null();
    const Napi::Value format = object.Get(formatKey);
    if (env.IsExceptionPending()) return env.Null();
    const Napi::Value data = object.Get(dataKey);
    if (env.IsExceptionPending()) return env.Null();
    if (!format.IsString()) return ThrowTypeError(env, "Invalid key: format is not a string");
    if (!data.IsBuffer()) return ThrowTypeError(env, "Invalid key: data is not a buffer");
    // Any typed array or DataView passes the buffer test.
    const auto [bytes, byteLength] = ViewBytes(data);
    if (env.IsExceptionPending()) return env.Null();
    const std::string name = format.As<Napi::String>().Utf8Value();
    if (env.IsExceptionPending()) return env.Null();
    // A getter may answer differently in this pass.
    if (HasNul(name)) return ThrowTypeError(env, "Invalid key: format contains a NUL character");
    // The pasteboard stores data only under a declared type: a name the
    // first pass did not see fails here, with nothing touched.
    if (declaredNames.count(name) == 0) return ThrowNotStored(env, name);
    contents->AddData(name, static_cast<const uint8_t*>(bytes), byteLength);
  }
  if (env.IsExceptionPending()) return env.Null();

  // Every item passed: replace the contents. The types are the first pass's
  // names; the data goes under the second pass's, in array order, so a
  // repeated format ends with the last item's data.
  std::optional<std::string> refusedFormat;
  if (!Reachable(env)) return env.Null();
  if (!contents->Commit(refusedFormat)) return ThrowNotStored(env, refusedFormat);
  return Napi::Number::New(env, items.Length());
}

Napi::Value Formats(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (!Reachable(env)) return env.Null();
  const std::vector<std::string> types = PasteboardTypes();
  std::vector<const char*> names;
  names.reserve(types.size());
  for (const std::string& type : types) names.push_back(type.c_str());
  return Napi::Value(env, ToJsFormatList(env, FormatListFunction(env), names));
}

Napi::Value Clear(const Napi::CallbackInfo& info) {
  if (!Reachable(info.Env())) return info.Env().Null();
  ClearPasteboard();
  return info.Env().Null();
}

Napi::Value Read(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (info.Length() != 1) return ThrowTypeError(env, "Expected exactly 1 argument");
  if (!info[0].IsString()) return ThrowTypeError(env, "Expected a string");
  const std::string format = info[0].As<Napi::String>().Utf8Value();
  if (env.IsExceptionPending()) return env.Null();
  if (format.empty()) return ThrowTypeError(env, "Expected non-empty format name");
  if (HasNul(format)) return ThrowTypeError(env, "Expected a format name without NUL characters");

  if (!Reachable(env)) return env.Null();
  ReadIntoBuffer into(env);
  ReadPasteboardData(format, into);
  return into.result();
}

// The count answers without a service too: it stays where it was.
Napi::Value ChangeCounter(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), static_cast<double>(PasteboardChangeCount()));
}

}  // namespace pastebay
