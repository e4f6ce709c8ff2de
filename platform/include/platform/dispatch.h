// libdispatch, with C++ callables for its blocks.
#pragma once

#include <platform/choice.h>

#if defined(QUORVEL_APPLE_SDK)
#include <dispatch/dispatch.h>
#include <apple/dispatch_callables.h>
#else
#include <macsim/dispatch.h>
#endif
