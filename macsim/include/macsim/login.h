// The private login framework's immediate screen lock.
#pragma once

#include <cstdint>

extern "C" {

// Locks the screen at once; returns the framework's status.
int32_t SACLockScreenImmediate(void);

}  // extern "C"
