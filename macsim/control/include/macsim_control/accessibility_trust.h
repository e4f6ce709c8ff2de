// Accessibility trust of this process. Not trusted after a reset.
#pragma once

namespace macsim::control {

void SetAccessibilityTrusted(bool trusted);
// Trust prompts shown so far (a check with the prompt option while untrusted).
long AccessibilityPromptCount();
// What the simulated user answers to the prompt: true trusts this process
// at once, before the check that showed the prompt returns. False after a reset.
void SetAccessibilityTrustedOnPrompt(bool trusted);
// Checks made with options (AXIsProcessTrustedWithOptions), prompting or not.
long AccessibilityTrustCheckWithOptionsCount();

}  // namespace macsim::control
