// The consent framework's variants and its preflight answers.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <mutex>

#include "consent/entry_points.h"
#include "object.h"
#include "reset.h"

namespace macsim::consent {
namespace {

using control::ConsentFramework;

constexpr int kDenied = 1;
constexpr int kNotDetermined = 2;
// SetConsentFramework stores the enum cast to int in the same atomic, so this value must differ
// from that of each enumerator; otherwise that choice would read as no choice.
constexpr int kNoOverride = -1;

std::atomic<int> g_override{kNoOverride};

// The mutex guards all three containers. They are kept apart so that marking a service unknown
// hides its stored answer without erasing it.
struct Preflights {
  std::mutex mutex;
  std::map<std::string, int> answers;
  std::map<std::string, long> counts;
  std::set<std::string> unknown;  // services this system version does not know
};

// Built on first use, which C++ makes thread-safe, so it is ready even for callers that run during
// static initialization.
Preflights& ThePreflights() {
  static Preflights* preflights = new Preflights();  // never destroyed: answers may be read until exit
  return *preflights;
}

// Registers during static initialization. Clearing the override hands the choice back to the
// environment variable.
const bool g_registered = macsim::RegisterReset([] {
  g_override.store(kNoOverride);
  Preflights& preflights = ThePreflights();
  std::lock_guard<std::mutex> lock(preflights.mutex);
  preflights.answers.clear();
  preflights.counts.clear();
  preflights.unknown.clear();
});

// Read at each call, not cached. An unset or unrecognised value leaves kPresent, because
// ParseConsentFramework writes its output only on a match.
ConsentFramework FromEnvironment() {
  const char* text = std::getenv("MACSIM_TCC_FRAMEWORK");
  ConsentFramework framework = ConsentFramework::kPresent;
  if (text != nullptr) control::ParseConsentFramework(text, &framework);
  return framework;
}

}  // namespace

ConsentFramework ChosenFramework() {
  // Loaded once, so the test and the cast see the same value even if another thread changes the
  // override in between.
  const int chosen = g_override.load();
  return chosen == kNoOverride ? FromEnvironment() : static_cast<ConsentFramework>(chosen);
}

void* FindSymbol(ConsentFramework framework, const char* name) {
  if (name == nullptr || framework == ConsentFramework::kAbsent) return nullptr;
  // A name the variant withholds falls through to the final null: under kWithoutPreflight this
  // lookup fails while "TCCAccessRequest" still resolves.
  if (std::strcmp(name, "TCCAccessPreflight") == 0 && framework != ConsentFramework::kWithoutPreflight) {
    // The typed pointer makes the compiler check the signature, which the cast to void* alone
    // would not.
    TCCAccessPreflightFunction preflight = &AccessPreflight;
    return reinterpret_cast<void*>(preflight);
  }
  if (std::strcmp(name, "TCCAccessRequest") == 0 && framework != ConsentFramework::kWithoutRequest) {
    TCCAccessRequestFunction request = &AccessRequest;
    return reinterpret_cast<void*>(request);
  }
  return nullptr;
}

std::string ServiceName(CFStringRef service) {
  const __CFString* string = Cast<__CFString>(service);
  return string == nullptr ? std::string() : string->utf8;
}

int AccessPreflight(CFStringRef service, CFDictionaryRef) {
  const std::string name = ServiceName(service);
  Preflights& preflights = ThePreflights();
  std::lock_guard<std::mutex> lock(preflights.mutex);
  // Counted before the answer is chosen, so questions about unknown services count too.
  ++preflights.counts[name];
  // Unknown wins over a stored answer: with answer 0 set, an unknown service gets 1, and 0 again
  // once it is made known.
  if (preflights.unknown.count(name) != 0) return kDenied;
  auto answer = preflights.answers.find(name);
  return answer == preflights.answers.end() ? kNotDetermined : answer->second;
}

}  // namespace macsim::consent

namespace macsim::control {

void SetConsentServiceKnown(const std::string& service, bool known) {
  consent::Preflights& preflights = consent::ThePreflights();
  std::lock_guard<std::mutex> lock(preflights.mutex);
  if (known) {
    preflights.unknown.erase(service);
  } else {
    preflights.unknown.insert(service);
  }
}

void SetConsentFramework(ConsentFramework framework) { consent::g_override.store(static_cast<int>(framework)); }
ConsentFramework CurrentConsentFramework() { return consent::ChosenFramework(); }

// Matches the whole text, case included. On failure the output stays untouched, which
// FromEnvironment relies on for its default.
bool ParseConsentFramework(const std::string& text, ConsentFramework* framework) {
  static const std::pair<const char*, ConsentFramework> kNames[] = {
      {"present", ConsentFramework::kPresent},
      {"absent", ConsentFramework::kAbsent},
      {"no-preflight", ConsentFramework::kWithoutPreflight},
      {"no-request", ConsentFramework::kWithoutRequest},
  };
  for (const auto& [name, value] : kNames) {
    if (text == name) {
      *framework = value;
      return true;
    }
  }
  return false;
}

const char* ConsentFrameworkName(ConsentFramework framework) {
  switch (framework) {
    case ConsentFramework::kPresent: return "present";
    case ConsentFramework::kAbsent: return "absent";
    case ConsentFramework::kWithoutPreflight: return "no-preflight";
    case ConsentFramework::kWithoutRequest: return "no-request";
  }
  // Reached only by a value outside the four cases, such as one made by a cast.
  return "present";
}

void SetConsentPreflightAnswer(const std::string& service, int answer) {
  consent::Preflights& preflights = consent::ThePreflights();
  std::lock_guard<std::mutex> lock(preflights.mutex);
  preflights.answers[service] = answer;
}

long ConsentPreflightCount(const std::string& service) {
  consent::Preflights& preflights = consent::ThePreflights();
  std::lock_guard<std::mutex> lock(preflights.mutex);
  // Uses find, since operator[] would add an entry for each service merely asked about.
  auto count = preflights.counts.find(service);
  return count == preflights.counts.end() ? 0 : count->second;
}

}  // namespace macsim::control
