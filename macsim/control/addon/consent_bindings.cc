/*
 * Lets a script set up the simulated consent framework, choose how it answers, and read back what
 * was asked of it. Setters check their arguments in order and call the control library once the
 * last one has passed, so a refused argument leaves the earlier setting in place. Requests that
 * are held wait in the control library until the script answers or drops them. Counts and logs are
 * read afresh on each call and copied into new JavaScript values.
 */
#include "bindings.h"
#include "macsim_control/consent.h"

namespace macsim_addon {
namespace {

namespace control = macsim::control;

// JavaScript numbers are doubles, so counts are exact up to 2^53.
Napi::Value Count(Napi::Env env, long count) { return Napi::Number::New(env, static_cast<double>(count)); }

// An optional count: absent or undefined means all (-1).
std::optional<long> CountArg(Napi::Env env, Napi::Value value) {
  if (value.IsEmpty() || value.IsUndefined()) return -1;
  // null is not taken as absent and throws. Uint32Arg also refuses negative numbers, so a script
  // cannot pass -1 itself; 0 goes through as zero, not as all.
  std::optional<uint32_t> count = Uint32Arg(env, value, "count");
  if (!count) return std::nullopt;
  return static_cast<long>(*count);
}

std::optional<control::ConsentRequestMode> ModeOption(Napi::Object options) {
  Napi::Value value = options.Get("mode");
  // Keeps an exception thrown by a getter from being followed by the TypeError below.
  if (options.Env().IsExceptionPending()) return std::nullopt;
  static const std::pair<const char*, control::ConsentRequestMode> kModes[] = {
      {"at-once", control::ConsentRequestMode::kAtOnce},
      {"delayed", control::ConsentRequestMode::kDelayed},
      {"held", control::ConsentRequestMode::kHeld},
      {"never", control::ConsentRequestMode::kNever},
  };
  // The mode has no fallback: a missing member is not a string and ends in the TypeError, as does
  // an unknown name. The match is exact, so 'Held' is refused.
  if (value.IsString()) {
    const std::string text = value.As<Napi::String>().Utf8Value();
    for (const auto& [name, mode] : kModes) {
      if (text == name) return mode;
    }
  }
  Napi::TypeError::New(options.Env(), "mode: 'at-once', 'delayed', 'held' or 'never' expected")
      .ThrowAsJavaScriptException();
  return std::nullopt;
}

}  // namespace

void RegisterConsent(Napi::Env env, Napi::Object exports) {
  SetFunction(env, exports, "setConsentFramework", [](const Napi::CallbackInfo& info) -> Napi::Value {
    Napi::Env env = info.Env();
    std::optional<std::string> name = StringArg(env, info[0], "framework");
    if (!name) return env.Undefined();
    control::ConsentFramework framework;
    // framework has no value until the parse succeeds, so it must not be read on the failing path.
    if (!control::ParseConsentFramework(*name, &framework)) {
      Napi::TypeError::New(env, "framework: 'present', 'absent', 'no-preflight' or 'no-request' expected")
          .ThrowAsJavaScriptException();
      return env.Undefined();
    }
    control::SetConsentFramework(framework);
    return env.Undefined();
  });
  SetFunction(env, exports, "consentFramework", [](const Napi::CallbackInfo& info) -> Napi::Value {
    return Napi::String::New(info.Env(), control::ConsentFrameworkName(control::CurrentConsentFramework()));
  });

  SetFunction(env, exports, "loaderOpens", [](const Napi::CallbackInfo& info) -> Napi::Value {
    Napi::Env env = info.Env();
    const std::vector<control::LoaderOpen> opens = control::LoaderOpens();
    // Objects of path, mode and found, in the order the control library lists them.
    Napi::Array array = Napi::Array::New(env, opens.size());
    for (size_t i = 0; i < opens.size(); ++i) {
      Napi::Object open = Napi::Object::New(env);
      open.Set("path", opens[i].path);
      open.Set("mode", opens[i].mode);
      open.Set("found", opens[i].found);
      array.Set(static_cast<uint32_t>(i), open);
    }
    return array;
  });
  SetFunction(env, exports, "loaderSymbolLookups", [](const Napi::CallbackInfo& info) -> Napi::Value {
    Napi::Env env = info.Env();
    const std::vector<std::string> lookups = control::LoaderSymbolLookups();
    Napi::Array array = Napi::Array::New(env, lookups.size());
    for (size_t i = 0; i < lookups.size(); ++i) array.Set(static_cast<uint32_t>(i), lookups[i]);
    return array;
  });
  SetFunction(env, exports, "loaderCloseCount", [](const Napi::CallbackInfo& info) -> Napi::Value {
    return Count(info.Env(), control::LoaderCloseCount());
  });

  SetFunction(env, exports, "setConsentPreflightAnswer", [](const Napi::CallbackInfo& info) -> Napi::Value {
    Napi::Env env = info.Env();
    std::optional<std::string> service = StringArg(env, info[0], "service");
    if (!service) return env.Undefined();
    std::optional<double> answer = NumberArg(env, info[1], "answer");
    if (!answer) return env.Undefined();
    // The answer may be negative, and the cast drops a fraction toward zero: 1.9 is set as 1.
    control::SetConsentPreflightAnswer(*service, static_cast<int>(*answer));
    return env.Undefined();
  });
  SetFunction(env, exports, "setConsentServiceKnown", [](const Napi::CallbackInfo& info) -> Napi::Value {
    Napi::Env env = info.Env();
    std::optional<std::string> service = StringArg(env, info[0], "service");
    // The second argument is read only if the first was good, so one error is raised at most, and
    // a value in known means that service has one too.
    std::optional<bool> known = service ? BoolArg(env, info[1], "known") : std::nullopt;
    if (known) control::SetConsentServiceKnown(*service, *known);
    return env.Undefined();
  });
  SetFunction(env, exports, "consentPreflightCount", [](const Napi::CallbackInfo& info) -> Napi::Value {
    std::optional<std::string> service = StringArg(info.Env(), info[0], "service");
    if (!service) return info.Env().Undefined();
    return Count(info.Env(), control::ConsentPreflightCount(*service));
  });

  // { mode: 'delayed' | 'at-once' | 'held' | 'never', granted = false, delayMs = 0 }
  SetFunction(env, exports, "setConsentRequestBehavior", [](const Napi::CallbackInfo& info) -> Napi::Value {
    Napi::Env env = info.Env();
    std::optional<Napi::Object> options = ObjectArg(env, info[0], "behavior");
    if (!options) return env.Undefined();
    // The three options are read one by one, stopping at the first failure, because calling into
    // JavaScript again with an exception pending would fail.
    std::optional<control::ConsentRequestMode> mode = ModeOption(*options);
    if (!mode) return env.Undefined();
    std::optional<bool> granted = BoolOption(*options, "granted", false);
    if (!granted) return env.Undefined();
    std::optional<uint32_t> delay = Uint32Option(*options, "delayMs", 0);
    if (!delay) return env.Undefined();
    // The initializer goes by position: mode, granted, delay. { mode: 'delayed', delayMs: 50 }
    // gives kDelayed, false, 50.
    control::SetConsentRequestBehavior(control::ConsentRequestBehavior{*mode, *granted, *delay});
    return env.Undefined();
  });
  SetFunction(env, exports, "consentRequestCount", [](const Napi::CallbackInfo& info) -> Napi::Value {
    std::optional<std::string> service = StringArg(info.Env(), info[0], "service");
    if (!service) return info.Env().Undefined();
    return Count(info.Env(), control::ConsentRequestCount(*service));
  });
  SetFunction(env, exports, "pendingConsentRequestCount", [](const Napi::CallbackInfo& info) -> Napi::Value {
    // Takes no service name, unlike the two counters of requests and preflights, so the number is
    // not split by service.
    return Count(info.Env(), control::PendingConsentRequestCount());
  });
  SetFunction(env, exports, "liveConsentHandlerCount", [](const Napi::CallbackInfo& info) -> Napi::Value {
    return Count(info.Env(), control::LiveConsentHandlerCount());
  });
  // (granted, count = all): answers the oldest held requests on the service's thread.
  SetFunction(env, exports, "answerHeldConsentRequests", [](const Napi::CallbackInfo& info) -> Napi::Value {
    Napi::Env env = info.Env();
    std::optional<bool> granted = BoolArg(env, info[0], "granted");
    if (!granted) return env.Undefined();
    std::optional<long> count = CountArg(env, info[1]);
    if (!count) return env.Undefined();
    // With (true) the count passed on is -1, with (true, 2) it is 2. The script gets back the
    // number the control call returns.
    return Count(env, control::AnswerHeldConsentRequests(*granted, *count));
  });
  // (count = all): drops the oldest held requests unanswered, on the service's thread.
  SetFunction(env, exports, "dropHeldConsentRequests", [](const Napi::CallbackInfo& info) -> Napi::Value {
    Napi::Env env = info.Env();
    std::optional<long> count = CountArg(env, info[0]);
    // An empty optional means a TypeError is pending. The "all" case is not empty but holds -1, so
    // it passes this test.
    if (!count) return env.Undefined();
    return Count(env, control::DropHeldConsentRequests(*count));
  });
}

}  // namespace macsim_addon
