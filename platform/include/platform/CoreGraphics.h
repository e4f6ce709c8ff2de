// CoreGraphics: geometry and the screen-capture access checks.
#pragma once

#include <platform/choice.h>

#if defined(QUORVEL_APPLE_SDK)
#include <CoreGraphics/CoreGraphics.h>
#else
#include <macsim/CoreGraphics.h>
#endif
