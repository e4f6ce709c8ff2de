// Process information as the system uses it: proc_pidinfo with the BSD
// record, of which only the process's own id and its parent's are read.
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
  uid_t pbi_uid;
  gid_t pbi_gid;
};

extern "C" {

// Fills `buffer` with the record `flavor` names; returns the bytes written,
// or 0 when no such process runs, the flavor is unknown or the buffer is too
// small (errno set, as the system does).
int proc_pidinfo(int pid, int flavor, uint64_t arg, void* buffer, int buffersize) __asm__("macsim_proc_pidinfo");

}  // extern "C"
