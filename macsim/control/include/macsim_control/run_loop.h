// The host's main run loop. By default it never turns by itself, as in
// plain Node on a Mac: what the workspace delivers to it shows only when a
// caller runs it on the main thread. After a reset: not turning, no turns.
#pragma once

namespace macsim::control {

// true: a host that runs the main run loop all the time (an Electron main
// process, any AppKit application), so every change shows at once.
void SetMainRunLoopTurnsByItself(bool turns);
// Passes made by callers running the main run loop on the main thread.
long MainRunLoopTurnCount();

}  // namespace macsim::control
