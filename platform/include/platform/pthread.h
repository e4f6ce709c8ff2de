// The threads library, with pthread_main_np (a macOS addition).
#pragma once

#include <platform/choice.h>

#if defined(QUORVEL_APPLE_SDK)
#include <pthread.h>
#else
#include <macsim/pthread.h>
#endif
