// Scripting the simulated machine as a whole. Tests, the demo and the
// control addon use this; the system's own sources never include it.
#pragma once

namespace macsim::control {

// Returns every service to its initial state: no processes, devices,
// applications or pasteboard contents, no injected failures, counters at 0.
// Registered listeners and timers belong to whoever made them and stay.
void Reset();

// Platform objects (strings, arrays, elements ...) alive now, excluding the
// process-wide constants.
long LiveObjectCount();
long LiveQueueCount();
// Bytes the process's C heap has handed out and not taken back (large
// mapped blocks included), so a test can see that native memory returns to
// where it was.
long HeapBytesInUse();

}  // namespace macsim::control
