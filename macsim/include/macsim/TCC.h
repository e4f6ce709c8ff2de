// The privacy-consent service's private framework. It has no public header:
// the permission code loads it at run time (dlopen) and finds its two entry
// points by name (dlsym). These are the types it calls them through. Where
// the framework takes a block, the simulated one takes a C++ callable, which
// the service copies when it keeps it for later.
#pragma once

#include <functional>

#include "macsim/CoreFoundation.h"

// Runs at most once, with what the user answered, on a thread of the
// service's choosing; the service may also drop it without running it.
typedef std::function<void(Boolean granted)> TCCAccessRequestCompletion;

// "TCCAccessPreflight": 0 allowed, 1 denied, 2 not determined yet; other
// results are possible. Options may be null.
typedef int (*TCCAccessPreflightFunction)(CFStringRef service, CFDictionaryRef options);

// "TCCAccessRequest": asks the user for access to `service`. Returns at once;
// the answer arrives through a copy of `completion`.
typedef void (*TCCAccessRequestFunction)(CFStringRef service,
                                         CFDictionaryRef options,
                                         const TCCAccessRequestCompletion& completion);
