// Whether the accessibility bus (AT-SPI) of this session answers.
#pragma once

// Asks afresh each time; blocks the caller, each exchange with a bus for at
// most a quarter of a second.
bool AccessibilityBusReachable();
