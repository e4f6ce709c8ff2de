// Process information: proc_pidinfo and its BSD record, for a process's parent.
#pragma once

#include <platform/choice.h>

#if defined(QUORVEL_APPLE_SDK)
#include <libproc.h>
#else
#include <macsim/libproc.h>
#endif
