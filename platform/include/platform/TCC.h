// The consent service's private framework: the types of its two entry
// points, and how the request entry point is called with a C++ callable for
// its completion block.
#pragma once

#include <platform/choice.h>

#if defined(QUORVEL_APPLE_SDK)
#include <apple/tcc_entry_points.h>
#else
#include <macsim/TCC.h>

// The simulated framework takes the callable itself.
inline void CallTCCAccessRequest(TCCAccessRequestFunction request, CFStringRef service, CFDictionaryRef options,
                                 const TCCAccessRequestCompletion& completion) {
  request(service, options, completion);
}
#endif
