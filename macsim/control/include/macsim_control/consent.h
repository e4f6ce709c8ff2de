// The privacy-consent service: which framework the run-time loader finds,
// what its preflight answers per service, and how it answers requests.
// After a reset: the framework MACSIM_TCC_FRAMEWORK names (present when
// unset), every preflight answer 2 (not determined), every service known,
// requests answered with false on the service's thread once the request
// call has returned, counters at 0; requests still pending are dropped
// without being answered.
#pragma once

#include <string>
#include <vector>

namespace macsim::control {

// What the loader finds at the consent framework's path. The environment
// variable MACSIM_TCC_FRAMEWORK (present | absent | no-preflight |
// no-request; unset or any other text: present) chooses it for a whole
// process, so that a child process can be started with a given framework;
// SetConsentFramework overrides it until the next reset. A process loads
// the framework once: a change after that load reaches only later loads,
// never an image already handed out.
enum class ConsentFramework {
  kPresent,
  kAbsent,
  kWithoutPreflight,  // "TCCAccessPreflight" is missing
  kWithoutRequest,    // "TCCAccessRequest" is missing
};
void SetConsentFramework(ConsentFramework framework);
ConsentFramework CurrentConsentFramework();
// "present", "absent", "no-preflight", "no-request"; false for any other text.
bool ParseConsentFramework(const std::string& text, ConsentFramework* framework);
const char* ConsentFrameworkName(ConsentFramework framework);

// The run-time loader's record since the process started. A reset keeps it:
// what a process has loaded stays loaded.
struct LoaderOpen {
  std::string path;
  int mode;
  bool found;
};
std::vector<LoaderOpen> LoaderOpens();
std::vector<std::string> LoaderSymbolLookups();
long LoaderCloseCount();

// What "TCCAccessPreflight" answers for a service name ("kTCCServiceAudioCapture" ...).
void SetConsentPreflightAnswer(const std::string& service, int answer);
// A service the simulated system version does not know (system audio on an
// older macOS): its preflight answers 1 (denied), whatever answer is set.
void SetConsentServiceKnown(const std::string& service, bool known);
long ConsentPreflightCount(const std::string& service);

// How "TCCAccessRequest" answers:
//  - kDelayed (the default, as on a Mac): runs the completion with `granted` on the
//    service's own thread, `delayMilliseconds` (real time) after the request and
//    never before the request call has returned;
//  - kAtOnce: runs it with `granted` on the caller's thread, before returning. No Mac
//    does this; it is kept for a test that checks a caller copes with it;
//  - kHeld: keeps a copy until AnswerHeldConsentRequests or DropHeldConsentRequests;
//  - kNever: drops its copy without running it, before returning.
enum class ConsentRequestMode { kAtOnce, kDelayed, kHeld, kNever };
struct ConsentRequestBehavior {
  ConsentRequestMode mode = ConsentRequestMode::kDelayed;
  bool granted = false;
  unsigned delayMilliseconds = 0;
};
void SetConsentRequestBehavior(const ConsentRequestBehavior& behavior);
long ConsentRequestCount(const std::string& service);

// Requests held or waiting for their delay.
long PendingConsentRequestCount();
// Copies of completion handlers the service holds right now.
long LiveConsentHandlerCount();
// Runs the completions of the oldest `count` held requests (all when
// negative) with `granted` on the service's thread, then drops them there;
// returns once they have run, with how many there were.
long AnswerHeldConsentRequests(bool granted, long count = -1);
// Drops the oldest `count` held requests (all when negative) on the
// service's thread without running them; returns how many there were.
long DropHeldConsentRequests(long count = -1);

}  // namespace macsim::control
