// The pasteboard operations. AppKit hands its objects out autoreleased, so
// each call drains a pool of its own before it returns and keeps nothing.
// Reading a caller's item can run JavaScript (a getter, a proxy); when that
// throws, the call ends at once and the exception reaches the caller as it is.
#include "functions_mac.h"

#include <platform/Foundation.h>
#include <platform/NSPasteboard.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "format_list.h"

namespace pastebay {
namespace {

class AutoreleasePool {
 public:
  AutoreleasePool() : pool_(objc_autoreleasePoolPush()) {}
  ~AutoreleasePool() { objc_autoreleasePoolPop(pool_); }
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

 private:
  void* pool_;
};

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

// The pasteboard answered that it did not store an item's data: an Error
// (the items were fine, so not a TypeError) naming the format.
Napi::Value ThrowNotStored(Napi::Env env, const std::string& name) {
  Napi::Error::New(env, "Pasteboard did not store format: " + name).ThrowAsJavaScriptException();
  return env.Null();
}

Napi::Value ThrowNotStored(Napi::Env env, const NSString* type) {
  const char* name = NSString_UTF8String(type);
  return ThrowNotStored(env, std::string(name != nullptr ? name : ""));
}

// An item that passed every check, waiting for the pasteboard: its type name
// and its own copy of the bytes, both in the call's pool.
struct CheckedItem {
  NSString* type;
  NSData* data;
};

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

  AutoreleasePool pool;
  NSPasteboard* pasteboard = NSPasteboard_generalPasteboard();
  NSMutableArray* typeList = NSMutableArray_alloc_initWithCapacity(length);
  NSObject_autorelease(typeList);
  const Napi::String formatKey = Napi::String::New(env, "format");
  const Napi::String dataKey = Napi::String::New(env, "data");
  if (env.IsExceptionPending()) return env.Null();

  std::vector<std::string> declaredNames;
  // First pass: every format, checked before any data is looked at. The
  // length is read before each element: a getter may change the array.
  for (uint32_t i = 0; HasItemAt(env, items, i);) {
    const std::optional<Napi::Object> item = ItemAt(env, items, i);
    if (!item) return env.Null();
    const Napi::Object& object = *item;
    const bool hasFormat = object.HasOwnProperty(formatKey);
    if (env.IsExceptionPending()) return env.Null();
    if (!hasFormat) return ThrowTypeError(env, "Missing key: format");
    const Napi::Value format = object.Get(formatKey);
    if (env.IsExceptionPending()) return env.Null();
    if (!format.IsString()) return ThrowTypeError(env, "Invalid key: format is not a string");
    const std::string name = format.As<Napi::String>().Utf8Value();
    if (env.IsExceptionPending()) return env.Null();
    if (name.empty()) return ThrowTypeError(env, "Fromat is empty");
    if (HasNul(name)) return ThrowTypeError(env, "Invalid key: format contains a NUL character");
    NSMutableArray_addObject(typeList, NSString_stringWithUTF8String(name.c_str()));
    declaredNames.push_back(name);
    ++i;
  }
  if (env.IsExceptionPending()) return env.Null();

  // Second pass: format and data again, each item's bytes copied as soon as
  // they are read, so later getters cannot change what gets written. The
  // pasteboard is still untouched: a failure here leaves the user's contents
  // exactly as they were.
  std::vector<CheckedItem> checked;
  for (uint32_t i = 0; HasItemAt(env, items, i);) {
    const std::optional<Napi::Object> item = ItemAt(env, items, i);
    if (!item) return env.Null();
    const Napi::Object& object = *item;
    const bool hasFormat = object.HasOwnProperty(formatKey);
    if (env.IsExceptionPending()) return env.Null();
    if (!hasFormat) return ThrowTypeError(env, "Missing key: format");
    const bool hasData = object.HasOwnProperty(dataKey);
    if (env.IsExceptionPending()) return env.Null();
    if (!hasData) return ThrowTypeError(env, "Missing key: data");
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
    // first pass did not see would fail after the declaration had already
    // replaced the user's contents, so it fails here, with nothing touched.
    if (std::find(declaredNames.begin(), declaredNames.end(), name) == declaredNames.end()) {
      return ThrowNotStored(env, name);
    }
    checked.push_back({NSString_stringWithUTF8String(name.c_str()), NSData_dataWithBytes_length(bytes, byteLength)});
    ++i;
  }
  if (env.IsExceptionPending()) return env.Null();

  // Every item passed: replace the contents. The types are the first pass's
  // names; the data goes under the second pass's, in array order, so a
  // repeated format ends with the last item's data.
  NSPasteboard_declareTypes_owner(pasteboard, typeList, nullptr);
  for (const CheckedItem& item : checked) {
    if (!NSPasteboard_setData_forType(pasteboard, item.data, item.type)) {
      // Not stored: another application has taken the pasteboard since the
      // declaration. Its contents stand; the write stops and fails.
      return ThrowNotStored(env, item.type);
    }
  }
  return Napi::Number::New(env, items.Length());
}

Napi::Value Formats(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  AutoreleasePool pool;
  NSArray* types = NSPasteboard_types(NSPasteboard_generalPasteboard());
  const NSUInteger count = NSArray_count(types);
  std::vector<const char*> names;
  names.reserve(count);
  for (NSUInteger i = 0; i < count; ++i) {
    const char* name = NSString_UTF8String(static_cast<const NSString*>(NSArray_objectAtIndex(types, i)));
    names.push_back(name != nullptr ? name : "");
  }
  // The names live in the pool, which outlasts the conversion.
  return Napi::Value(env, ToJsFormatList(env, FormatListFunction(env), names));
}

Napi::Value Clear(const Napi::CallbackInfo& info) {
  AutoreleasePool pool;
  // Declaring no types is how the pasteboard is emptied.
  NSMutableArray* noTypes = NSMutableArray_alloc_initWithCapacity(0);
  NSPasteboard_declareTypes_owner(NSPasteboard_generalPasteboard(), noTypes, nullptr);
  NSObject_release(noTypes);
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

  AutoreleasePool pool;
  NSString* type = NSString_stringWithUTF8String(format.c_str());
  NSData* data = NSPasteboard_dataForType(NSPasteboard_generalPasteboard(), type);
  // No data is nil, whose length and bytes are 0 and null: an empty Buffer.
  return Napi::Buffer<uint8_t>::Copy(env, static_cast<const uint8_t*>(NSData_bytes(data)), NSData_length(data));
}

Napi::Value ChangeCounter(const Napi::CallbackInfo& info) {
  AutoreleasePool pool;
  const NSInteger changeCount = NSPasteboard_changeCount(NSPasteboard_generalPasteboard());
  return Napi::Number::New(info.Env(), static_cast<double>(changeCount));
}

}  // namespace pastebay
