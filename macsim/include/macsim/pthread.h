// The threads library, with the one call macOS adds that the system uses.
#pragma once

#include <pthread.h>

// On a Mac the system's own (libSystem) answers; elsewhere macsim's.
#if !defined(__APPLE__)
extern "C" {

// Non-zero on the process's main thread.
int pthread_main_np(void);

}  // extern "C"
#endif
