// The Objective-C runtime's autorelease pool entry points (the calls an
// @autoreleasepool block compiles to), for C++ code that brackets its use of
// autoreleased objects. libobjc exports them; Foundation links it.
#pragma once

extern "C" {

void* objc_autoreleasePoolPush(void);
void objc_autoreleasePoolPop(void* pool);

}  // extern "C"
