// duskgate: locks the screen at once. Reads nothing, prints nothing; the
// exit status is the lock call's own result. Only its low eight bits reach
// the parent, so a failure whose low bits are all zero (256, -512 ...) would
// read as success: that one exits 1 instead.
//
// The login framework is private, so it is loaded when duskgate runs: where
// it or its lock is missing, duskgate says so in one line on standard error
// and exits 2, instead of the loader ending it before main.
//
// With DUSKGATE_REPORT_FD naming an open descriptor, what was tried and what
// it answered goes there, one line each (quorvel-presence/duskgate's
// lockScreen reads it).
#include <platform/dlfcn.h>
#include <platform/login.h>

#include <cstdio>

#include "duskgate_report.h"

namespace {

constexpr char kLoginFrameworkPath[] = "/System/Library/PrivateFrameworks/login.framework/Versions/A/login";
constexpr int kFrameworkMissing = 2;

using LockFunction = decltype(&SACLockScreenImmediate);

// What the framework lacks, said on standard error and, briefly, in the report.
int Missing(FILE* report, const char* said, const char* reported) {
  std::fprintf(stderr, "duskgate: the login framework %s, so the screen cannot be locked\n", said);
  if (report != nullptr) std::fprintf(report, "login framework: %s\n", reported);
  return kFrameworkMissing;
}

}  // namespace

int main() {
  FILE* report = duskgate::OpenReport();
  // Never closed: the process ends right after the call.
  void* framework = dlopen(kLoginFrameworkPath, RTLD_LAZY);
  if (framework == nullptr) return Missing(report, "is not there", "not there");
  const auto lock = reinterpret_cast<LockFunction>(dlsym(framework, "SACLockScreenImmediate"));
  if (lock == nullptr) return Missing(report, "has no SACLockScreenImmediate", "no SACLockScreenImmediate");
  const int status = lock();
  if (report != nullptr) {
    std::fprintf(report, "SACLockScreenImmediate: %s %d\n", status == 0 ? "locked, status" : "refused with status", status);
    std::fclose(report);
  }
  if (status != 0 && (status & 0xFF) == 0) return 1;
  return status;
}
