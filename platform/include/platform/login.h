// The private login framework's immediate screen lock.
#pragma once

#include <platform/choice.h>

#if defined(QUORVEL_APPLE_SDK)
#include <apple/login.h>
#else
#include <macsim/login.h>
#endif
