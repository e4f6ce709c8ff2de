// The Accessibility interface of ApplicationServices.
#pragma once

#include <platform/choice.h>

#if defined(QUORVEL_APPLE_SDK)
#include <ApplicationServices/ApplicationServices.h>
#else
#include <macsim/ApplicationServices.h>
#endif
