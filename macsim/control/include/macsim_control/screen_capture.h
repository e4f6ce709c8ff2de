// Screen-capture access (the CoreGraphics checks). Not allowed after a
// reset, the simulated user leaves the request's prompt unanswered, counters at 0.
#pragma once

namespace macsim::control {

void SetScreenCaptureAllowed(bool allowed);
// What the simulated user answers when a request shows the prompt: true
// allows capture at once, before the request returns.
void SetScreenCaptureAllowedOnRequest(bool allowed);
long ScreenCapturePreflightCount();
long ScreenCaptureRequestCount();
// Requests made while capture was not allowed, each of which shows the prompt.
long ScreenCapturePromptCount();

}  // namespace macsim::control
