// Whether this process is trusted to use the accessibility interface, and
// the trust prompt. As on a Mac, the prompt is shown once per process, the
// check that shows it returns at once, and the user's answer (a scripted
// one here) arrives later, from System Settings, never before that check
// has returned.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "macsim/ApplicationServices.h"
#include "macsim_control/accessibility_trust.h"
#include "object.h"
#include "reset.h"

namespace {

constexpr auto kUserAnswerDelay = std::chrono::milliseconds(50);

std::atomic<bool> g_trusted{false};
std::atomic<bool> g_trustedOnPrompt{false};
std::atomic<bool> g_prompted{false};  // this process has shown the prompt
std::atomic<long> g_prompts{0};
std::atomic<long> g_checksWithOptions{0};
std::atomic<long> g_generation{0};  // moved by a reset, so an answer due from before it is dropped

const bool g_registered = macsim::RegisterReset([] {
  g_generation.fetch_add(1);
  g_trusted.store(false);
  g_trustedOnPrompt.store(false);
  g_prompted.store(false);
  g_prompts.store(0);
  g_checksWithOptions.store(0);
});

// The user grants trust in System Settings a little after the prompt, once
// the prompting call has returned.
void AnswerLater(std::shared_ptr<std::atomic<bool>> callReturned) {
  const long generation = g_generation.load();
  std::thread([callReturned, generation] {
    while (!callReturned->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(kUserAnswerDelay);
    if (g_generation.load() == generation) g_trusted.store(true);
  }).detach();
}

}  // namespace

const CFStringRef kAXTrustedCheckOptionPrompt = macsim::ImmortalString("AXTrustedCheckOptionPrompt");

extern "C" Boolean AXIsProcessTrusted(void) { return g_trusted.load(); }

extern "C" Boolean AXIsProcessTrustedWithOptions(CFDictionaryRef options) {
  g_checksWithOptions.fetch_add(1);
  const void* prompt = options == nullptr ? nullptr : CFDictionaryGetValue(options, kAXTrustedCheckOptionPrompt);
  const bool trusted = g_trusted.load();
  std::shared_ptr<std::atomic<bool>> returned;
  if (prompt != nullptr && CFGetTypeID(prompt) == CFBooleanGetTypeID() &&
      CFBooleanGetValue(static_cast<CFBooleanRef>(prompt)) && !trusted && !g_prompted.exchange(true)) {
    g_prompts.fetch_add(1);
    if (g_trustedOnPrompt.load()) {
      returned = std::make_shared<std::atomic<bool>>(false);
      AnswerLater(returned);
    }
  }
  if (returned) returned->store(true);
  return trusted;
}

namespace macsim::control {

void SetAccessibilityTrusted(bool trusted) { g_trusted.store(trusted); }
long AccessibilityPromptCount() { return g_prompts.load(); }
void SetAccessibilityTrustedOnPrompt(bool trusted) { g_trustedOnPrompt.store(trusted); }
long AccessibilityTrustCheckWithOptionsCount() { return g_checksWithOptions.load(); }

}  // namespace macsim::control

namespace macsim {

void ForgetAccessibilityPrompt() { g_prompted.store(false); }

}  // namespace macsim
