// Process information as the system uses it: proc_pidinfo with the BSD
// record or its short form, of which only the process's own id and its
// parent's are read. As on a Mac, the full record of another user's process
// is refused (EPERM); the short one is given for any process.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#define PROC_PIDTBSDINFO 3
#define PROC_PIDT_SHORTBSDINFO 13

struct proc_bsdinfo {
  uint32_t pbi_flags;
  uint32_t pbi_status;
  uint32_t pbi_xstatus;
  uint32_t pbi_pid;
  uint32_t pbi_ppid;
  uid_t pbi_uid;
  gid_t pbi_gid;
};

// The short record; the system's layout, with a 16-byte command name.
struct proc_bsdshortinfo {
  uint32_t pbsi_pid;
  uint32_t pbsi_ppid;
  uint32_t pbsi_pgid;
  uint32_t pbsi_status;
  char pbsi_comm[16];
  uint32_t pbsi_flags;
  uid_t pbsi_uid;
  gid_t pbsi_gid;
  uid_t pbsi_ruid;
  gid_t pbsi_rgid;
  uid_t pbsi_svuid;
  gid_t pbsi_svgid;
  uint32_t pbsi_rfu;
};

extern "C" {

// Fills `buffer` with the record `flavor` names; returns the bytes written,
// or 0 when no such process runs, the flavor is unknown or the buffer is too
// small (errno set, as the system does).
int proc_pidinfo(int pid, int flavor, uint64_t arg, void* buffer, int buffersize) __asm__("macsim_proc_pidinfo");

}  // extern "C"
