// The consent service's private framework (TCC). It has no public header:
// the permission code loads it at run time and finds its two entry points by
// name. Declared from what its callers document:
//   int TCCAccessPreflight(CFStringRef service, CFDictionaryRef options);
//   void TCCAccessRequest(CFStringRef service, CFDictionaryRef options,
//                         void (^completion)(Boolean granted));
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <functional>

// Runs at most once, on a thread of the service's choosing; the service may
// also drop it without running it.
typedef std::function<void(Boolean granted)> TCCAccessRequestCompletion;

typedef int (*TCCAccessPreflightFunction)(CFStringRef service, CFDictionaryRef options);

// The request entry point takes a block, so C++ never calls it directly: it
// is kept as an opaque address and called through CallTCCAccessRequest.
struct TCCAccessRequestEntryPoint;
typedef const TCCAccessRequestEntryPoint* TCCAccessRequestFunction;

// Calls the entry point with a block that shares ownership of a copy of the
// completion (tcc_blocks.cc); the completion goes when the service releases
// its last copy of the block.
void CallTCCAccessRequest(TCCAccessRequestFunction request, CFStringRef service, CFDictionaryRef options,
                          const TCCAccessRequestCompletion& completion);
