// Stand-in for the SDK's pthread.h when the Apple side is compiled off a
// Mac: the system's own, plus the one call macOS adds.
#pragma once

#include_next <pthread.h>

extern "C" int pthread_main_np(void);
