// Screen-capture access (the CoreGraphics checks). Not allowed after a
// reset, the simulated user leaves the request's prompt unanswered, counters at 0.
//
// The answer a process gets is read once, at its first check or request,
// and stays for the life of the process: a change of the setting shows only
// after RelaunchProcess (machine.h), as on a Mac.
#pragma once

namespace macsim::control {

// The user's setting in System Settings.
void SetScreenCaptureAllowed(bool allowed);
bool ScreenCaptureAllowedSetting();
// What the simulated user answers when a request shows the prompt: true
// allows capture in the setting, which this process sees after a relaunch.
void SetScreenCaptureAllowedOnRequest(bool allowed);
long ScreenCapturePreflightCount();
long ScreenCaptureRequestCount();
// Prompts shown: a request made while not allowed shows one, once per process.
long ScreenCapturePromptCount();

}  // namespace macsim::control
