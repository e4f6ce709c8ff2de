// Runs the modules' result conversions alone, on records taken from a real
// result, so a benchmark can set each conversion against JSON.parse of the
// same result without the platform read in between. Benchmarks only.
#include <napi.h>

#include <string>
#include <vector>

#include "addon_results.h"
#include "addon_shapes.h"
#include "format_list.h"

namespace {

std::string TextOf(Napi::Object object, const char* name) {
  Napi::Value value = object.Get(name);
  return value.IsString() ? value.As<Napi::String>().Utf8Value() : std::string();
}

std::optional<AccessibilityFrame> FrameOf(Napi::Object object) {
  Napi::Value value = object.Get("frame");
  if (!value.IsArray()) return std::nullopt;
  Napi::Array frame = value.As<Napi::Array>();
  auto at = [&](uint32_t i) { return frame.Get(i).As<Napi::Number>().DoubleValue(); };
  return AccessibilityFrame{at(0), at(1), at(2), at(3)};
}

template <typename Record, typename Read>
std::vector<Record> ReadList(Napi::Value value, Read read) {
  std::vector<Record> records;
  if (!value.IsArray()) return records;
  Napi::Array array = value.As<Napi::Array>();
  for (uint32_t i = 0; i < array.Length(); ++i) records.push_back(read(array.Get(i)));
  return records;
}

class ConversionBench final : public Napi::Addon<ConversionBench> {
 public:
  ConversionBench(Napi::Env env, Napi::Object exports)
      : shapes_(ResultShapes::Make(env)),
        formatList_(Napi::Persistent(Napi::Function(env, pastebay::MakeFormatListFunction(env)))) {
    DefineAddon(exports, {InstanceMethod<&ConversionBench::Load>("load"),
                          InstanceMethod<&ConversionBench::Convert>("convert")});
  }

 private:
  // load(kind, result): keeps the records of a result of that kind.
  Napi::Value Load(const Napi::CallbackInfo& info) {
    const std::string kind = info[0].As<Napi::String>().Utf8Value();
    if (kind == "activities") {
      activities_ = ReadList<ProcessAudioActivity>(info[1], [](Napi::Value value) {
        Napi::Object o = value.As<Napi::Object>();
        return ProcessAudioActivity{o.Get("processId").As<Napi::Number>().Uint32Value(), TextOf(o, "processName"),
                                    o.Get("inputActive").ToBoolean(), o.Get("outputActive").ToBoolean()};
      });
    } else if (kind == "apps") {
      apps_ = ReadList<RunningApp>(info[1], [](Napi::Value value) {
        Napi::Object o = value.As<Napi::Object>();
        return RunningApp{o.Get("processId").As<Napi::Number>().Int32Value(), TextOf(o, "processName")};
      });
    } else if (kind == "windows") {
      windows_ = ReadList<AppWindow>(info[1], [](Napi::Value value) {
        Napi::Object o = value.As<Napi::Object>();
        return AppWindow{o.Get("processId").As<Napi::Number>().Uint32Value(), TextOf(o, "title"), TextOf(o, "url")};
      });
    } else if (kind == "formats") {
      formats_ = ReadList<std::string>(info[1], [](Napi::Value name) { return name.As<Napi::String>().Utf8Value(); });
    } else if (kind == "tree") {
      tree_ = ReadList<AccessibilityWindow>(info[1], [](Napi::Value value) {
        Napi::Object o = value.As<Napi::Object>();
        AccessibilityWindow window{TextOf(o, "title"), FrameOf(o), {}};
        window.nodes = ReadList<AccessibilityNode>(o.Get("nodes"), [](Napi::Value value) {
          Napi::Object n = value.As<Napi::Object>();
          return AccessibilityNode{n.Get("depth").As<Napi::Number>().Int32Value(),
                                   TextOf(n, "role"),
                                   TextOf(n, "name"),
                                   TextOf(n, "title"),
                                   TextOf(n, "value"),
                                   TextOf(n, "identifier"),
                                   FrameOf(n)};
        });
        return window;
      });
    }
    return info.Env().Undefined();
  }

  // convert(kind): the kept records as the module would return them.
  Napi::Value Convert(const Napi::CallbackInfo& info) {
    const std::string kind = info[0].As<Napi::String>().Utf8Value();
    napi_value result = nullptr;
    if (kind == "activities") result = ToJsActivities(info.Env(), shapes_, activities_);
    if (kind == "apps") result = ToJsRunningApps(info.Env(), shapes_, apps_);
    if (kind == "windows") result = ToJsWindows(info.Env(), shapes_, windows_);
    if (kind == "tree") result = ToJsAccessibilityTree(info.Env(), shapes_, tree_);
    if (kind == "nothing") result = Napi::Array::New(info.Env());
    if (kind == "formats-strings-only") {
      // Every name made as formats() makes it, and nothing else.
      for (const std::string& name : formats_) {
        napi_value string = nullptr;
        napi_create_string_latin1(info.Env(), name.data(), name.size(), &string);
      }
      result = Napi::Array::New(info.Env());
    }
    if (kind == "formats") {
      std::vector<const char*> names;
      names.reserve(formats_.size());
      for (const std::string& name : formats_) names.push_back(name.c_str());
      result = pastebay::ToJsFormatList(info.Env(), formatList_.Value(), names);
    }
    return Napi::Value(info.Env(), result);
  }

  const ResultShapes shapes_;
  std::vector<ProcessAudioActivity> activities_;
  std::vector<RunningApp> apps_;
  std::vector<AppWindow> windows_;
  std::vector<AccessibilityWindow> tree_;
  Napi::FunctionReference formatList_;
  std::vector<std::string> formats_;
};

}  // namespace

NODE_API_ADDON(ConversionBench)
