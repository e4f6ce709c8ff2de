// The accessibility bus where the build found no D-Bus client library: it
// can never be reached from here.
#include "accessibility_bus.h"

bool AccessibilityBusReachable() { return false; }
