// The screen lock. Its status is set per process through the environment
// variable MACSIM_LOCK_SCREEN_STATUS; MACSIM_LOCK_SCREEN_LOG names a file
// that gets one line per lock.
#pragma once

namespace macsim::control {

// Locks made by this process so far.
long ScreenLockCount();

}  // namespace macsim::control
