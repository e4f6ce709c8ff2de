// The login framework's immediate screen lock. duskgate runs as a process of
// its own, so the status it answers comes from that process's environment
// (MACSIM_LOCK_SCREEN_STATUS, default 0), and each lock is appended to the
// file named by MACSIM_LOCK_SCREEN_LOG so a test can see that it happened.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "macsim/login.h"
#include "macsim_control/screen_lock.h"
#include "reset.h"

namespace {

std::atomic<long> g_locks{0};

const bool g_registered = macsim::RegisterReset([] { g_locks.store(0); });

int32_t ConfiguredStatus() {
  const char* text = std::getenv("MACSIM_LOCK_SCREEN_STATUS");
  if (text == nullptr || *text == '\0') return 0;
  return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

void RecordLock(int32_t status) {
  g_locks.fetch_add(1);
  const char* path = std::getenv("MACSIM_LOCK_SCREEN_LOG");
  if (path == nullptr || *path == '\0') return;
  if (FILE* log = std::fopen(path, "a")) {
    std::fprintf(log, "locked %d\n", static_cast<int>(status));
    std::fclose(log);
  }
}

}  // namespace

extern "C" int32_t SACLockScreenImmediate(void) {
  const int32_t status = ConfiguredStatus();
  RecordLock(status);
  return status;
}

namespace macsim::control {

long ScreenLockCount() { return g_locks.load(); }

}  // namespace macsim::control
