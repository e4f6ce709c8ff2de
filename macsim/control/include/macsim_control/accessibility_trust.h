// Accessibility trust of this process. Not trusted after a reset.
#pragma once

namespace macsim::control {

void SetAccessibilityTrusted(bool trusted);
// Trust prompts shown so far: a check with the prompt option while
// untrusted shows it, once per process (again only after a relaunch).
long AccessibilityPromptCount();
// What the simulated user answers to the prompt: true trusts this process
// in System Settings about 50 ms (real time) after the check that showed the
// prompt has returned, never before. False after a reset.
void SetAccessibilityTrustedOnPrompt(bool trusted);
// Checks made with options (AXIsProcessTrustedWithOptions), prompting or not.
long AccessibilityTrustCheckWithOptionsCount();

}  // namespace macsim::control
