// Which platform the system's sources are built against: the SDK on an
// Apple system, the simulated macOS (macsim) everywhere else. A build for
// Apple that runs the simulated suites defines QUORVEL_MACSIM; a check off
// a Mac may define QUORVEL_APPLE_SDK itself, to compile the Apple side of
// the seam against stand-in SDK headers.
#pragma once

#if !defined(QUORVEL_APPLE_SDK) && defined(__APPLE__) && !defined(QUORVEL_MACSIM)
#define QUORVEL_APPLE_SDK 1
#endif
