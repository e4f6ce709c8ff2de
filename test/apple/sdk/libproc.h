// Stand-in for the SDK's <libproc.h>: macsim's declarations, which follow
// the system's (proc_pidinfo, its BSD record and the record's short form).
#pragma once

#include <macsim/libproc.h>
