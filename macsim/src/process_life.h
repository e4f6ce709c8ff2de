// What a service remembers for the life of the process, forgotten when a
// test simulates a relaunch (control::RelaunchProcess).
#pragma once

namespace macsim {

void ForgetAccessibilityPrompt();
void ForgetScreenCaptureAnswer();

}  // namespace macsim
