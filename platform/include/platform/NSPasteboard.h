// AppKit's general pasteboard, as one C++ function per Objective-C message.
#pragma once

#include <platform/choice.h>

#if defined(QUORVEL_APPLE_SDK)
#include <apple/pasteboard_messages.h>
#else
#include <macsim/NSPasteboard.h>
#endif
