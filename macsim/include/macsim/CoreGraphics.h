// CoreGraphics, as far as the system uses it: geometry records and the
// screen-capture access checks.
#pragma once

#include "macsim/CoreFoundation.h"

typedef double CGFloat;
struct CGPoint {
  CGFloat x;
  CGFloat y;
};
struct CGSize {
  CGFloat width;
  CGFloat height;
};

extern "C" {

// True when this process may capture the screen.
bool CGPreflightScreenCaptureAccess(void);
// Asks the system to let the user allow screen capture.
bool CGRequestScreenCaptureAccess(void);

}  // extern "C"
