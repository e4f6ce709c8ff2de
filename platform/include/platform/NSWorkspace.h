// AppKit's workspace, as one C++ function per Objective-C message.
#pragma once

#include <platform/choice.h>

#if defined(QUORVEL_APPLE_SDK)
#include <apple/workspace_messages.h>
#else
#include <macsim/NSWorkspace.h>
#endif
