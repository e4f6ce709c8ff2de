// The run-time loader, through which the permission code finds the consent
// framework. Include this instead of <dlfcn.h>: on the simulated machine the
// loader's names bind to macsim's loader, which knows its private frameworks.
#pragma once

#include <platform/choice.h>

#if defined(QUORVEL_APPLE_SDK)
#include <dlfcn.h>
#else
#include <macsim/dlfcn.h>
#endif
