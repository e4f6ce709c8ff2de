// CoreFoundation, with the Objective-C runtime's autorelease pools.
#pragma once

#include <platform/choice.h>

#if defined(QUORVEL_APPLE_SDK)
#include <CoreFoundation/CoreFoundation.h>
#include <apple/autorelease_pool.h>
#else
#include <macsim/CoreFoundation.h>
#endif
