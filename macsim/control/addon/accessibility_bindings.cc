// Applications' element trees, described in one call as nested objects:
//
//   macsim.setAccessibilityApplication(4242, {
//     windows: [{ title: 'Standup', document: { url: 'https://meet.example/abc' },
//                 position: [0, 0], size: [800, 600],
//                 children: [{ role: 'AXButton', title: 'Leave', latency: 0.4 }] }],
//   });
//
// An element description may hold: label (names it in the request log);
// role, description, title, identifier, value, document (attribute values);
// position and size ([x, y] and [width, height]); children and windows
// (arrays of element descriptions); attributes (any attribute by its name,
// overriding the keys above); unreadable (attribute names whose reads fail,
// or an object of name to AXError code); latency (seconds per request);
// multipleReadError (an AXError code) and multipleReadCount; settable
// (attribute names a caller may set, or an object of name to the AXError code
// setting it fails with). The application's own description may also hold
// creatable: false and treeOnRequest: true (its elements have no children
// until AXManualAccessibility or AXEnhancedUserInterface is set to true on
// it, which treeOnRequest makes settable unless settable says otherwise).
//
// Attribute values: a string is text, a number a number, a boolean a boolean,
// an array an array of elements; { url } a URL, { point: [x, y] },
// { size: [w, h] }, { text, convertible: false } text without a UTF-8 form,
// { error: code } an attribute whose read fails with that code.
#include <cmath>
#include <functional>
#include <set>

#include "bindings.h"
#include "macsim_control/accessibility.h"

namespace macsim_addon {
namespace {

namespace ax = macsim::control::accessibility;

// Windows and children nest at most this deep below the application: far
// beyond any real application, and shallow enough that reading a description
// (one native call per level) fits a worker thread's stack.
constexpr int kMaxElementDepth = 256;

void ThrowDescriptionError(Napi::Env env, const std::string& message) {
  if (env.IsExceptionPending()) return;
  Napi::TypeError::New(env, message).ThrowAsJavaScriptException();
}

// `depth`: 0 for the application, 1 for its windows, and so on.
std::optional<ax::ElementSpec> ElementArg(Napi::Env env, Napi::Value value, const std::string& path, int depth);

std::optional<std::pair<double, double>> PairArg(Napi::Env env, Napi::Value value, const std::string& path) {
  if (value.IsArray()) {
    Napi::Array array = value.As<Napi::Array>();
    if (array.Length() == 2) {
      Napi::Value first = array.Get(0u);
      Napi::Value second = array.Get(1u);
      if (env.IsExceptionPending()) return std::nullopt;
      if (first.IsNumber() && second.IsNumber()) {
        return std::make_pair(first.As<Napi::Number>().DoubleValue(), second.As<Napi::Number>().DoubleValue());
      }
    }
  }
  ThrowDescriptionError(env, path + ": an array of two numbers expected");
  return std::nullopt;
}

// The elements of `array`, one level below `depth`.
std::optional<std::vector<ax::ElementSpec>> ElementsArg(Napi::Env env, Napi::Array array, const std::string& path,
                                                        int depth) {
  if (depth >= kMaxElementDepth) {
    ThrowDescriptionError(env, path + ": elements nested more than " + std::to_string(kMaxElementDepth) +
                                   " levels deep");
    return std::nullopt;
  }
  std::vector<ax::ElementSpec> elements;
  for (uint32_t i = 0; i < array.Length(); ++i) {
    Napi::Value item = array.Get(i);
    if (env.IsExceptionPending()) return std::nullopt;
    std::optional<ax::ElementSpec> element = ElementArg(env, item, path + "[" + std::to_string(i) + "]", depth + 1);
    if (!element) return std::nullopt;
    elements.push_back(std::move(*element));
  }
  return elements;
}

std::optional<ax::AttributeValue> ErrorCodeArg(Napi::Env env, Napi::Value value, const std::string& path) {
  if (value.IsNumber()) {
    const double code = value.As<Napi::Number>().DoubleValue();
    if (std::trunc(code) == code && code >= INT32_MIN && code <= INT32_MAX && code != 0) {
      return ax::Unreadable(static_cast<AXError>(code));
    }
  }
  ThrowDescriptionError(env, path + ": a non-zero AXError code expected");
  return std::nullopt;
}

// An attribute value of an element at `depth`.
std::optional<ax::AttributeValue> ValueArg(Napi::Env env, Napi::Value value, const std::string& path, int depth) {
  if (value.IsString()) return ax::Text(value.As<Napi::String>().Utf8Value());
  if (value.IsNumber()) return ax::Number(value.As<Napi::Number>().DoubleValue());
  if (value.IsBoolean()) return ax::Flag(value.As<Napi::Boolean>().Value());
  if (value.IsArray()) {
    auto elements = ElementsArg(env, value.As<Napi::Array>(), path, depth);
    if (!elements) return std::nullopt;
    return ax::Elements(std::move(*elements));
  }
  if (value.IsObject()) {
    Napi::Object object = value.As<Napi::Object>();
    for (const char* key : {"url", "point", "size", "text", "error"}) {
      const bool present = object.Has(key);
      if (env.IsExceptionPending()) return std::nullopt;
      if (!present) continue;
      Napi::Value inner = object.Get(key);
      if (env.IsExceptionPending()) return std::nullopt;
      const std::string innerPath = path + "." + key;
      const std::string name(key);
      if (name == "url" || name == "text") {
        auto text = StringArg(env, inner, innerPath.c_str());
        if (!text) return std::nullopt;
        if (name == "url") return ax::Url(std::move(*text));
        auto convertible = BoolOption(object, "convertible", true);
        if (!convertible) return std::nullopt;
        return ax::Text(std::move(*text), *convertible);
      }
      if (name == "error") return ErrorCodeArg(env, inner, innerPath);
      auto pair = PairArg(env, inner, innerPath);
      if (!pair) return std::nullopt;
      return name == "point" ? ax::Point(pair->first, pair->second) : ax::Size(pair->first, pair->second);
    }
  }
  ThrowDescriptionError(env, path + ": an attribute value expected");
  return std::nullopt;
}

// The keys an element description may hold, and the attribute each names.
struct Key {
  const char* key;
  const char* attribute;  // null: not an attribute
};
constexpr Key kKeys[] = {
    {"label", nullptr},          {"role", "AXRole"},
    {"description", "AXDescription"}, {"title", "AXTitle"},
    {"identifier", "AXIdentifier"},   {"value", "AXValue"},
    {"document", "AXDocument"},       {"position", "AXPosition"},
    {"size", "AXSize"},               {"children", "AXChildren"},
    {"windows", "AXWindows"},         {"attributes", nullptr},
    {"unreadable", nullptr},          {"latency", nullptr},
    {"multipleReadError", nullptr},   {"multipleReadCount", nullptr},
    {"creatable", nullptr},           {"settable", nullptr},
    {"treeOnRequest", nullptr},
};

bool CheckKeys(Napi::Env env, Napi::Object object, const std::string& path) {
  Napi::Array names = object.GetPropertyNames();
  if (env.IsExceptionPending()) return false;
  for (uint32_t i = 0; i < names.Length(); ++i) {
    const std::string name = names.Get(i).ToString().Utf8Value();
    if (env.IsExceptionPending()) return false;
    bool known = false;
    for (const Key& key : kKeys) known = known || name == key.key;
    if (!known) {
      ThrowDescriptionError(env, path + ": unknown key '" + name + "'");
      return false;
    }
  }
  return true;
}

// Attribute names, each given `named` (an array), or an object of name to
// AXError code; `add` takes each name with its code.
bool ReadNamesWithCodes(Napi::Env env, Napi::Value value, const std::string& path, AXError named,
                        const std::function<void(const std::string&, AXError)>& add) {
  if (value.IsArray()) {
    Napi::Array names = value.As<Napi::Array>();
    for (uint32_t i = 0; i < names.Length(); ++i) {
      auto name = StringArg(env, names.Get(i), (path + "[" + std::to_string(i) + "]").c_str());
      if (!name) return false;
      add(*name, named);
    }
    return true;
  }
  if (value.IsObject()) {
    Napi::Object codes = value.As<Napi::Object>();
    Napi::Array names = codes.GetPropertyNames();
    for (uint32_t i = 0; i < names.Length(); ++i) {
      const std::string name = names.Get(i).ToString().Utf8Value();
      auto code = ErrorCodeArg(env, codes.Get(name), path + "." + name);
      if (!code) return false;
      add(name, code->error);
    }
    return true;
  }
  ThrowDescriptionError(env, path + ": an array of attribute names or an object of error codes expected");
  return false;
}

// Names alone fail to read with kAXErrorFailure.
bool ReadUnreadable(Napi::Env env, Napi::Value value, const std::string& path, ax::ElementSpec* element) {
  return ReadNamesWithCodes(env, value, path, kAXErrorFailure, [element](const std::string& name, AXError error) {
    element->Set(name, ax::Unreadable(error));
  });
}

// Names alone can be set; an object of codes makes setting them fail.
bool ReadSettable(Napi::Env env, Napi::Value value, const std::string& path, ax::ElementSpec* element) {
  return ReadNamesWithCodes(env, value, path, kAXErrorSuccess, [element](const std::string& name, AXError error) {
    element->settable.emplace_back(name, error);
  });
}

std::optional<ax::ElementSpec> ElementArg(Napi::Env env, Napi::Value value, const std::string& path, int depth) {
  if (!value.IsObject() || value.IsArray()) {
    ThrowDescriptionError(env, path + ": an element description expected");
    return std::nullopt;
  }
  Napi::Object object = value.As<Napi::Object>();
  if (!CheckKeys(env, object, path)) return std::nullopt;
  ax::ElementSpec element;

  Napi::Value label = object.Get("label");
  if (env.IsExceptionPending()) return std::nullopt;
  if (!label.IsUndefined()) {
    auto text = StringArg(env, label, (path + ".label").c_str());
    if (!text) return std::nullopt;
    element.label = *text;
  }

  for (const Key& key : kKeys) {
    if (key.attribute == nullptr) continue;
    Napi::Value member = object.Get(key.key);
    if (env.IsExceptionPending()) return std::nullopt;
    if (member.IsUndefined()) continue;
    const std::string memberPath = path + "." + key.key;
    const std::string name(key.key);
    if ((name == "position" || name == "size") && member.IsArray()) {
      auto pair = PairArg(env, member, memberPath);
      if (!pair) return std::nullopt;
      element.Set(key.attribute, name == "position" ? ax::Point(pair->first, pair->second)
                                                    : ax::Size(pair->first, pair->second));
      continue;
    }
    auto attribute = ValueArg(env, member, memberPath, depth);
    if (!attribute) return std::nullopt;
    element.Set(key.attribute, std::move(*attribute));
  }

  Napi::Value attributes = object.Get("attributes");
  if (env.IsExceptionPending()) return std::nullopt;
  if (!attributes.IsUndefined()) {
    auto map = ObjectArg(env, attributes, (path + ".attributes").c_str());
    if (!map) return std::nullopt;
    Napi::Array names = map->GetPropertyNames();
    for (uint32_t i = 0; i < names.Length(); ++i) {
      const std::string name = names.Get(i).ToString().Utf8Value();
      auto attribute = ValueArg(env, map->Get(name), path + ".attributes." + name, depth);
      if (!attribute) return std::nullopt;
      element.Set(name, std::move(*attribute));
    }
  }

  Napi::Value unreadable = object.Get("unreadable");
  if (env.IsExceptionPending()) return std::nullopt;
  if (!unreadable.IsUndefined() && !ReadUnreadable(env, unreadable, path + ".unreadable", &element)) {
    return std::nullopt;
  }

  Napi::Value latency = object.Get("latency");
  if (env.IsExceptionPending()) return std::nullopt;
  if (!latency.IsUndefined()) {
    auto seconds = NumberArg(env, latency, (path + ".latency").c_str());
    if (!seconds) return std::nullopt;
    if (!(*seconds >= 0) || !std::isfinite(*seconds)) {
      ThrowDescriptionError(env, path + ".latency: a finite number of seconds >= 0 expected");
      return std::nullopt;
    }
    element.latencySeconds = *seconds;
  }

  Napi::Value multipleReadError = object.Get("multipleReadError");
  if (env.IsExceptionPending()) return std::nullopt;
  if (!multipleReadError.IsUndefined()) {
    auto code = ErrorCodeArg(env, multipleReadError, path + ".multipleReadError");
    if (!code) return std::nullopt;
    element.multipleReadError = code->error;
  }

  Napi::Value multipleReadCount = object.Get("multipleReadCount");
  if (env.IsExceptionPending()) return std::nullopt;
  if (!multipleReadCount.IsUndefined()) {
    auto count = Uint32Arg(env, multipleReadCount, (path + ".multipleReadCount").c_str());
    if (!count) return std::nullopt;
    element.multipleReadCount = *count;
  }

  Napi::Value treeOnRequest = object.Get("treeOnRequest");
  if (env.IsExceptionPending()) return std::nullopt;
  if (!treeOnRequest.IsUndefined()) {
    if (depth != 0) {
      ThrowDescriptionError(env, path + ".treeOnRequest: only the application's description may hold it");
      return std::nullopt;
    }
    auto onRequest = BoolArg(env, treeOnRequest, (path + ".treeOnRequest").c_str());
    if (!onRequest) return std::nullopt;
    element.treeOnRequest = *onRequest;
  }

  Napi::Value settable = object.Get("settable");
  if (env.IsExceptionPending()) return std::nullopt;
  if (!settable.IsUndefined()) {
    if (!ReadSettable(env, settable, path + ".settable", &element)) return std::nullopt;
  } else if (element.treeOnRequest) {
    for (const char* name : {"AXManualAccessibility", "AXEnhancedUserInterface"}) {
      element.settable.emplace_back(name, kAXErrorSuccess);
    }
  }
  return element;
}

Napi::Value SetAccessibilityApplication(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  auto pid = PidArg(env, info[0], "pid");
  if (!pid) return env.Undefined();
  auto application = ElementArg(env, info[1], "application", 0);
  if (!application) return env.Undefined();
  auto creatable = BoolOption(info[1].As<Napi::Object>(), "creatable", true);
  if (!creatable) return env.Undefined();
  ax::SetApplication(*pid, std::move(*application));
  ax::SetApplicationElementCreatable(*pid, *creatable);
  return env.Undefined();
}

Napi::Value RemoveAccessibilityApplication(const Napi::CallbackInfo& info) {
  if (auto pid = PidArg(info.Env(), info[0], "pid")) ax::RemoveApplication(*pid);
  return info.Env().Undefined();
}

Napi::Value SetApplicationElementCreatable(const Napi::CallbackInfo& info) {
  auto pid = PidArg(info.Env(), info[0], "pid");
  auto creatable = pid ? BoolArg(info.Env(), info[1], "creatable") : std::nullopt;
  if (creatable) ax::SetApplicationElementCreatable(*pid, *creatable);
  return info.Env().Undefined();
}

Napi::Value AccessibilityRequests(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const std::vector<ax::Request> requests = ax::Requests();
  Napi::Array result = Napi::Array::New(env, requests.size());
  for (size_t i = 0; i < requests.size(); ++i) {
    const ax::Request& request = requests[i];
    Napi::Object object = Napi::Object::New(env);
    object.Set("element", Napi::String::New(env, request.element));
    Napi::Array attributes = Napi::Array::New(env, request.attributes.size());
    for (size_t k = 0; k < request.attributes.size(); ++k) {
      attributes.Set(static_cast<uint32_t>(k), Napi::String::New(env, request.attributes[k]));
    }
    object.Set("attributes", attributes);
    object.Set("timeout", Napi::Number::New(env, request.timeoutSeconds));
    if (request.set) object.Set("set", Napi::Boolean::New(env, true));
    result.Set(static_cast<uint32_t>(i), object);
  }
  return result;
}

Napi::Value ApplicationElementCreations(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const std::vector<pid_t> pids = ax::ApplicationElementCreations();
  Napi::Array result = Napi::Array::New(env, pids.size());
  for (size_t i = 0; i < pids.size(); ++i) result.Set(static_cast<uint32_t>(i), Napi::Number::New(env, pids[i]));
  return result;
}

}  // namespace

void RegisterAccessibility(Napi::Env env, Napi::Object exports) {
  SetFunction(env, exports, "setAccessibilityApplication", SetAccessibilityApplication);
  SetFunction(env, exports, "removeAccessibilityApplication", RemoveAccessibilityApplication);
  SetFunction(env, exports, "setApplicationElementCreatable", SetApplicationElementCreatable);
  SetFunction(env, exports, "accessibilityRequests", AccessibilityRequests);
  SetFunction(env, exports, "applicationElementCreations", ApplicationElementCreations);
  SetFunction(env, exports, "clearAccessibilityRequests", [](const Napi::CallbackInfo& info) -> Napi::Value {
    ax::ClearRequests();
    return info.Env().Undefined();
  });
  SetFunction(env, exports, "overlappingAccessibilityRequestCount", [](const Napi::CallbackInfo& info) -> Napi::Value {
    return Napi::Number::New(info.Env(), static_cast<double>(ax::OverlappingRequestCount()));
  });
}

}  // namespace macsim_addon
