// The accessibility bus where the build found no D-Bus client library: it
// can never be reached from here, nor its switch read or set.
#include "accessibility_bus.h"

bool AccessibilityBusReachable() { return false; }

AccessibilitySwitch ReadAccessibilitySwitch() { return AccessibilitySwitch::kUnknown; }

bool SwitchAccessibilityOn() { return false; }

bool SessionServiceAvailable(const char*) { return false; }
