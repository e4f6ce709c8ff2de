// The private login framework's immediate screen lock. It has no public
// header; callers document it as returning an OSStatus.
#pragma once

#include <cstdint>

extern "C" {

int32_t SACLockScreenImmediate(void);

}  // extern "C"
