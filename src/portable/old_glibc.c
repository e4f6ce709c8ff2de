/* Linked into every binary the package ships for Linux, so that they load on
 * glibc 2.28 and later although they are built against a newer one. Each
 * symbol listed in QP_OLD_GLIBC_WRAPPED (src/portable/portable.cmake) is
 * renamed by the linker (--wrap) in every object and archive of the link,
 * the static C++ runtime included, and lands here:
 *   - functions that glibc 2.34 moved into libc from libpthread and libdl
 *     keep their old versions, which every glibc since has kept: the call
 *     jumps to the oldest version of the symbol;
 *   - what glibc gained after 2.28 is done here with what 2.28 has. */
#define _GNU_SOURCE
#include <errno.h>
#include <malloc.h>
#include <pthread.h>
#include <stdint.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#if defined(__x86_64__)
#define QP_GLIBC_BASE "GLIBC_2.2.5"
#define QP_GLIBC_FXSTATAT "GLIBC_2.4"
#define QP_STAT_VERSION 1
#define QP_JUMP(target) "jmp " target "@PLT\n"
#elif defined(__aarch64__)
#define QP_GLIBC_BASE "GLIBC_2.17"
#define QP_GLIBC_FXSTATAT "GLIBC_2.17"
#define QP_STAT_VERSION 0
#define QP_JUMP(target) "b " target "\n"
#else
#error "old glibc versions are known for x86_64 and aarch64 only"
#endif

/* __wrap_NAME jumps to NAME@VERSION, with the caller's arguments untouched. */
#define QP_OLD_VERSION(name, version)                                        \
  __asm__(".symver qp_old_" #name ", " #name "@" version "\n"               \
          ".text\n"                                                          \
          ".globl __wrap_" #name "\n"                                        \
          ".hidden __wrap_" #name "\n"                                       \
          ".type __wrap_" #name ", %function\n"                              \
          "__wrap_" #name ":\n" QP_JUMP("qp_old_" #name)                     \
          ".size __wrap_" #name ", .-__wrap_" #name "\n");

#define QP_BASE_VERSION(name) QP_OLD_VERSION(name, QP_GLIBC_BASE)
#include "old_glibc_symbols.h"

/* Not single-threaded as far as the C++ runtime knows: it then always uses
 * atomic reference counts, which is correct, only not the fastest. */
__attribute__((visibility("hidden"))) char __wrap___libc_single_threaded = 0;

__attribute__((visibility("hidden"))) uint32_t __wrap_arc4random(void) {
  uint32_t value = 0;
  unsigned char* bytes = (unsigned char*)&value;
  size_t have = 0;
  while (have < sizeof value) {
    ssize_t got = getrandom(bytes + have, sizeof value - have, 0);
    if (got > 0) have += (size_t)got;
    else if (got < 0 && errno != EINTR) break;
  }
  return value;
}

/* A wait with a deadline on `clock`, as one on the realtime clock: the time
 * left is measured on `clock` and the wait ends that long from now. */
__attribute__((visibility("hidden"))) int __wrap_pthread_cond_clockwait(pthread_cond_t* cond, pthread_mutex_t* mutex,
                                                                        clockid_t clock, const struct timespec* deadline) {
  struct timespec now;
  struct timespec until;
  if (clock_gettime(clock, &now) != 0) return EINVAL;
  long long left = (long long)(deadline->tv_sec - now.tv_sec) * 1000000000LL + (deadline->tv_nsec - now.tv_nsec);
  if (left < 0) left = 0;
  clock_gettime(CLOCK_REALTIME, &until);
  long long nanoseconds = until.tv_nsec + left % 1000000000LL;
  until.tv_sec += (time_t)(left / 1000000000LL + nanoseconds / 1000000000LL);
  until.tv_nsec = (long)(nanoseconds % 1000000000LL);
  return pthread_cond_timedwait(cond, mutex, &until);
}

__attribute__((visibility("hidden"))) pid_t __wrap_gettid(void) { return (pid_t)syscall(SYS_gettid); }

/* stat and its kin became functions of their own in 2.33; before, they were
 * calls of __xstat and its kin with the structure's version. */
extern int qp_old_xstat(int, const char*, struct stat*);
extern int qp_old_fxstat64(int, int, struct stat64*);
extern int qp_old_xstat64(int, const char*, struct stat64*);
extern int qp_old_lxstat64(int, const char*, struct stat64*);
extern int qp_old_fxstat(int, int, struct stat*);
extern int qp_old_lxstat(int, const char*, struct stat*);
extern int qp_old_fxstatat(int, int, const char*, struct stat*, int);
__asm__(".symver qp_old_xstat, __xstat@" QP_GLIBC_BASE "\n"
        ".symver qp_old_fxstat, __fxstat@" QP_GLIBC_BASE "\n"
        ".symver qp_old_lxstat, __lxstat@" QP_GLIBC_BASE "\n"
        ".symver qp_old_fxstatat, __fxstatat@" QP_GLIBC_FXSTATAT "\n"
        ".symver qp_old_fxstat64, __fxstat64@" QP_GLIBC_BASE "\n"
        ".symver qp_old_xstat64, __xstat64@" QP_GLIBC_BASE "\n"
        ".symver qp_old_lxstat64, __lxstat64@" QP_GLIBC_BASE "\n");
__attribute__((visibility("hidden"))) int __wrap_stat(const char* path, struct stat* buffer) {
  return qp_old_xstat(QP_STAT_VERSION, path, buffer);
}
__attribute__((visibility("hidden"))) int __wrap_fstat(int fd, struct stat* buffer) {
  return qp_old_fxstat(QP_STAT_VERSION, fd, buffer);
}
__attribute__((visibility("hidden"))) int __wrap_lstat(const char* path, struct stat* buffer) {
  return qp_old_lxstat(QP_STAT_VERSION, path, buffer);
}
__attribute__((visibility("hidden"))) int __wrap_fstatat(int dir, const char* path, struct stat* buffer, int flags) {
  return qp_old_fxstatat(QP_STAT_VERSION, dir, path, buffer, flags);
}
__attribute__((visibility("hidden"))) int __wrap_stat64(const char* path, struct stat64* buffer) {
  return qp_old_xstat64(QP_STAT_VERSION, path, buffer);
}
__attribute__((visibility("hidden"))) int __wrap_fstat64(int fd, struct stat64* buffer) {
  return qp_old_fxstat64(QP_STAT_VERSION, fd, buffer);
}
__attribute__((visibility("hidden"))) int __wrap_lstat64(const char* path, struct stat64* buffer) {
  return qp_old_lxstat64(QP_STAT_VERSION, path, buffer);
}

/* mallinfo2 (2.33) is mallinfo with wide fields; the old one's int fields
 * are read as unsigned, so counts up to 4 GiB come through. */
extern struct mallinfo qp_old_mallinfo(void);
__asm__(".symver qp_old_mallinfo, mallinfo@" QP_GLIBC_BASE);
__attribute__((visibility("hidden"))) struct mallinfo2 __wrap_mallinfo2(void) {
  const struct mallinfo old = qp_old_mallinfo();
  struct mallinfo2 info;
  info.arena = (unsigned)old.arena;
  info.ordblks = (unsigned)old.ordblks;
  info.smblks = (unsigned)old.smblks;
  info.hblks = (unsigned)old.hblks;
  info.hblkhd = (unsigned)old.hblkhd;
  info.usmblks = (unsigned)old.usmblks;
  info.fsmblks = (unsigned)old.fsmblks;
  info.uordblks = (unsigned)old.uordblks;
  info.fordblks = (unsigned)old.fordblks;
  info.keepcost = (unsigned)old.keepcost;
  return info;
}
