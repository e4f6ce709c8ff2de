// Accessibility trust of this process. Not trusted after a reset.
#pragma once

namespace macsim::control {

void SetAccessibilityTrusted(bool trusted);
// Trust prompts shown so far (a check with the prompt option while untrusted).
long AccessibilityPromptCount();

}  // namespace macsim::control
