// Stand-in for the SDK's <libproc.h>, as far as the system uses it: the BSD
// record of proc_pidinfo, for a process's parent.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#define PROC_PIDTBSDINFO 3

struct proc_bsdinfo {
  uint32_t pbi_flags;
  uint32_t pbi_status;
  uint32_t pbi_xstatus;
  uint32_t pbi_pid;
  uint32_t pbi_ppid;
};

extern "C" int proc_pidinfo(int pid, int flavor, uint64_t arg, void* buffer, int buffersize);
