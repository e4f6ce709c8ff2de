// Whether this process is trusted to use the accessibility interface, and
// the trust prompt.
#include <atomic>

#include "macsim/ApplicationServices.h"
#include "macsim_control/accessibility_trust.h"
#include "object.h"
#include "reset.h"

namespace {

std::atomic<bool> g_trusted{false};
std::atomic<bool> g_trustedOnPrompt{false};
std::atomic<long> g_prompts{0};
std::atomic<long> g_checksWithOptions{0};

const bool g_registered = macsim::RegisterReset([] {
  g_trusted.store(false);
  g_trustedOnPrompt.store(false);
  g_prompts.store(0);
  g_checksWithOptions.store(0);
});

CFStringRef MakeConstantString(const char* text) {
  auto* string = new __CFString(text);
  string->MakeImmortal();
  return string;
}

}  // namespace

const CFStringRef kAXTrustedCheckOptionPrompt = MakeConstantString("AXTrustedCheckOptionPrompt");

extern "C" Boolean AXIsProcessTrusted(void) { return g_trusted.load(); }

extern "C" Boolean AXIsProcessTrustedWithOptions(CFDictionaryRef options) {
  g_checksWithOptions.fetch_add(1);
  const void* prompt = options == nullptr ? nullptr : CFDictionaryGetValue(options, kAXTrustedCheckOptionPrompt);
  if (prompt != nullptr && CFGetTypeID(prompt) == CFBooleanGetTypeID() &&
      CFBooleanGetValue(static_cast<CFBooleanRef>(prompt)) && !g_trusted.load()) {
    g_prompts.fetch_add(1);
    if (g_trustedOnPrompt.load()) g_trusted.store(true);
  }
  return g_trusted.load();
}

namespace macsim::control {

void SetAccessibilityTrusted(bool trusted) { g_trusted.store(trusted); }
long AccessibilityPromptCount() { return g_prompts.load(); }
void SetAccessibilityTrustedOnPrompt(bool trusted) { g_trustedOnPrompt.store(trusted); }
long AccessibilityTrustCheckWithOptionsCount() { return g_checksWithOptions.load(); }

}  // namespace macsim::control
