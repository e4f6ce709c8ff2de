// The accessibility bus (AT-SPI) of this session, and the session's switch
// that asks applications to expose their accessibility trees on it.
#pragma once

// Asks afresh each time; blocks the caller, each exchange with a bus for at
// most a quarter of a second.
bool AccessibilityBusReachable();

// The session's accessibility switch: org.a11y.Status IsEnabled or
// ScreenReaderEnabled on the bus launcher (org.a11y.Bus on the session bus).
// kUnknown when there is no launcher to ask (no session bus, or only
// AT_SPI_BUS_ADDRESS names the bus). Blocks as above.
enum class AccessibilitySwitch { kOn, kOff, kUnknown };
AccessibilitySwitch ReadAccessibilitySwitch();

// Switches IsEnabled on, as a screen reader does when it starts; false when
// the launcher cannot be asked or refuses. Applications that start afterwards
// expose their trees; running ones may or may not notice (see docs/linux.md).
bool SwitchAccessibilityOn();

// Whether the session bus has `name` now or would start it on demand (its
// activatable names): for services such as the desktop portal. False
// without a session bus. Blocks as above.
bool SessionServiceAvailable(const char* name);
