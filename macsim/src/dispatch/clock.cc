#include "clock.h"

#include <atomic>
#include <chrono>

namespace macsim::clock {
namespace {

std::atomic<bool> g_manual{false};
std::atomic<uint64_t> g_manualNow{0};

uint64_t RealNow() {
  const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count()) + 1;
}

}  // namespace

uint64_t Now() { return g_manual.load() ? g_manualNow.load() : RealNow(); }

bool IsManual() { return g_manual.load(); }

void UseManual() {
  if (g_manual.load()) return;
  // Start from the real time so that times taken before the switch stay sensible.
  g_manualNow.store(RealNow());
  g_manual.store(true);
}

void UseReal() { g_manual.store(false); }

void SetManualNow(uint64_t when) {
  uint64_t current = g_manualNow.load();
  while (when > current && !g_manualNow.compare_exchange_weak(current, when)) {
  }
}

}  // namespace macsim::clock
