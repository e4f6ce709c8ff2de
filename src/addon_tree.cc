// The accessibility tree bridge: options checked and filled on the JavaScript
// thread, the walk on a worker thread, windows and nodes back as objects.
#include <cmath>
#include <optional>
#include <utility>

#include "addon.h"
#include "addon_errors.h"
#include "addon_results.h"
#include "addon_worker.h"
#include "system_access.h"

namespace {

constexpr const char* kTreeArgumentsExpected = "Process id and tree options expected";
constexpr int32_t kMaxDepthCap = 32;
constexpr uint64_t kMaxNodesCap = 5000;
constexpr uint32_t kMaxReservedPrefixes = 64;
// Longer prefix lists are refused: far beyond any real caller, and reading
// billions of holes would keep the call busy for hours.
constexpr uint32_t kMaxPrefixes = 1u << 20;
constexpr const char* kTooManyPrefixes = "Too many window title prefixes (at most 1048576)";

// A finite, non-negative, integral number (-0 counts as 0).
bool IsCount(double number) { return std::isfinite(number) && number >= 0 && std::trunc(number) == number; }

struct GetAccessibilityTreeJob {
  uint32_t processId = 0;
  AccessibilityTreeOptions options;
  bool reportCutShort = false;
  ReadDeadline deadline;  // started when JavaScript asked, not when a worker thread got to it
  std::optional<std::vector<AccessibilityWindow>> windows;
  TreeCutShort cutShort;

  void Execute() { windows = GetAccessibilityTree(processId, options, deadline, &cutShort); }

  // The window list; for a caller that asked, { windows, cutShort } with the
  // names of the limits that left part of the tree unread.
  napi_value ToJs(Napi::Env env) const {
    if (!windows) return env.Null();
    napi_value list = ToJsAccessibilityTree(env, ResultShapesOf(env), *windows);
    if (!reportCutShort || list == nullptr) return list;
    // Defined, not assigned, as every result is (addon_results.h).
    Napi::Array reasons = Napi::Array::New(env);
    uint32_t count = 0;
    const std::pair<bool, const char*> named[] = {{cutShort.maxNodes, "maxNodes"},
                                                  {cutShort.maxDepth, "maxDepth"},
                                                  {cutShort.unexpanded, "unexpanded"},
                                                  {cutShort.time, "time"},
                                                  {cutShort.unanswered, "unanswered"}};
    for (const auto& [cut, name] : named) {
      if (cut && !DefineElement(env, reasons, count++, Napi::String::New(env, name))) return nullptr;
    }
    Napi::Object result = Napi::Object::New(env);
    if (!DefineOwn(env, result, "windows", list) || !DefineOwn(env, result, "cutShort", reasons)) return nullptr;
    return result;
  }
};

using GetAccessibilityTreeWorker = PromiseWorker<GetAccessibilityTreeJob>;

// Why reading the options stopped: a bad value (the module's TypeError), or
// a caller's getter that threw (its exception, already pending).
enum class ReadResult { kOk, kBad, kTooMany, kThrew };

ReadResult ReadOptions(Napi::Env env, Napi::Object source, AccessibilityTreeOptions& options, bool& reportCutShort) {
  // "maxDepth" is judged only after "maxNodes" has been read: a bad depth
  // fails the call, but not before a throwing maxNodes getter has had its say.
  Napi::Value maxDepth = source.Get("maxDepth");
  if (env.IsExceptionPending()) return ReadResult::kThrew;
  bool maxDepthBad = false;
  if (!maxDepth.IsUndefined()) {
    const double depth = maxDepth.IsNumber() ? maxDepth.As<Napi::Number>().DoubleValue() : -1;
    if (maxDepth.IsNumber() && IsCount(depth)) {
      options.maxDepth = static_cast<int32_t>(std::min<double>(depth, kMaxDepthCap));
    } else {
      maxDepthBad = true;
    }
  }

  Napi::Value maxNodes = source.Get("maxNodes");
  if (env.IsExceptionPending()) return ReadResult::kThrew;
  if (!maxNodes.IsUndefined()) {
    if (!maxNodes.IsNumber()) return ReadResult::kBad;
    const double nodes = maxNodes.As<Napi::Number>().DoubleValue();
    if (!IsCount(nodes)) return ReadResult::kBad;
    options.maxNodes = static_cast<uint64_t>(std::min<double>(nodes, static_cast<double>(kMaxNodesCap)));
  }
  if (maxDepthBad) return ReadResult::kBad;

  Napi::Value includeValues = source.Get("includeValues");
  if (env.IsExceptionPending()) return ReadResult::kThrew;
  if (!includeValues.IsUndefined()) {
    if (!includeValues.IsBoolean()) return ReadResult::kBad;
    options.includeValues = includeValues.As<Napi::Boolean>().Value();
  }

  Napi::Value prefixes = source.Get("expandWindowTitlePrefixes");
  if (env.IsExceptionPending()) return ReadResult::kThrew;
  if (!prefixes.IsUndefined()) {
    if (!prefixes.IsArray()) return ReadResult::kBad;
    Napi::Array array = prefixes.As<Napi::Array>();
    options.expandWindowTitlePrefixes.reserve(std::min(array.Length(), kMaxReservedPrefixes));
    // The length is read again before each element: a getter may change the array.
    for (uint32_t i = 0;; ++i) {
      const uint32_t length = array.Length();
      if (length > kMaxPrefixes) return ReadResult::kTooMany;
      if (i >= length) break;
      Napi::Value prefix = array.Get(i);
      if (env.IsExceptionPending()) return ReadResult::kThrew;
      if (!prefix.IsString()) return ReadResult::kBad;
      options.expandWindowTitlePrefixes.push_back(prefix.As<Napi::String>().Utf8Value());
    }
  }

  Napi::Value report = source.Get("reportCutShort");
  if (env.IsExceptionPending()) return ReadResult::kThrew;
  if (!report.IsUndefined()) {
    if (!report.IsBoolean()) return ReadResult::kBad;
    reportCutShort = report.As<Napi::Boolean>().Value();
  }

  // The enhanced interface alone is refused: it would change the other
  // application without asking for its web content.
  for (const auto& [name, flag] : {std::pair<const char*, bool*>{"enableWebContent", &options.enableWebContent},
                                   std::pair<const char*, bool*>{"enhancedUserInterface",
                                                                 &options.enhancedUserInterface}}) {
    Napi::Value value = source.Get(name);
    if (env.IsExceptionPending()) return ReadResult::kThrew;
    if (value.IsUndefined()) continue;
    if (!value.IsBoolean()) return ReadResult::kBad;
    *flag = value.As<Napi::Boolean>().Value();
  }
  if (options.enhancedUserInterface && !options.enableWebContent) return ReadResult::kBad;
  return ReadResult::kOk;
}

}  // namespace

Napi::Value MeetingDetectionAddon::GetAccessibilityTreeMethod(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (info.Length() == 0 || !info[0].IsNumber()) {
    addon_errors::ThrowTypeError(env, kTreeArgumentsExpected);
    return env.Undefined();
  }
  GetAccessibilityTreeJob job;
  Napi::Value options = info.Length() > 1 ? info[1] : env.Undefined();
  if (!options.IsUndefined()) {
    if (!options.IsObject()) {  // objects, arrays and functions are read alike
      addon_errors::ThrowTypeError(env, kTreeArgumentsExpected);
      return env.Undefined();
    }
    switch (ReadOptions(env, options.As<Napi::Object>(), job.options, job.reportCutShort)) {
      case ReadResult::kOk: break;
      case ReadResult::kBad: addon_errors::ThrowTypeError(env, kTreeArgumentsExpected); return env.Undefined();
      case ReadResult::kTooMany: addon_errors::ThrowTypeError(env, kTooManyPrefixes); return env.Undefined();
      case ReadResult::kThrew: return env.Undefined();
    }
  }
  job.processId = info[0].As<Napi::Number>().Uint32Value();
  // The budget starts once the arguments are read, before the read queues
  // for a worker thread.
  job.deadline = StartReadBudget();
  return GetAccessibilityTreeWorker::Queue(env, std::move(job));
}
