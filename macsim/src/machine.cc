#if defined(__APPLE__)
#include <malloc/malloc.h>
#else
#include <malloc.h>
#endif

#include <mutex>
#include <vector>

#include "dispatch/queue.h"
#include "macsim_control/machine.h"
#include "object.h"
#include "process_life.h"
#include "reset.h"

namespace macsim {
namespace {

struct Resets {
  std::mutex mutex;
  std::vector<std::function<void()>> functions;
};

Resets& AllResets() {
  static Resets* resets = new Resets();  // never destroyed: services register during static init
  return *resets;
}

}  // namespace

bool RegisterReset(std::function<void()> reset) {
  Resets& resets = AllResets();
  std::lock_guard<std::mutex> lock(resets.mutex);
  resets.functions.push_back(std::move(reset));
  return true;
}

void ResetAll() {
  std::vector<std::function<void()>> functions;
  {
    Resets& resets = AllResets();
    std::lock_guard<std::mutex> lock(resets.mutex);
    functions = resets.functions;
  }
  for (auto& reset : functions) reset();
}

namespace control {

void Reset() { ResetAll(); }
void RelaunchProcess() {
  ForgetAccessibilityPrompt();
  ForgetScreenCaptureAnswer();
}
long LiveObjectCount() { return macsim::LiveObjectCount(); }
long LiveQueueCount() { return dispatch::LiveQueueCount(); }
long HeapBytesInUse() {
#if defined(__APPLE__)
  // Every zone of the default allocator together.
  malloc_statistics_t statistics{};
  malloc_zone_statistics(nullptr, &statistics);
  return static_cast<long>(statistics.size_in_use);
#else
  const struct mallinfo2 info = mallinfo2();
  // Small blocks from the arenas plus the large ones mapped on their own.
  return static_cast<long>(info.uordblks + info.hblkhd);
#endif
}

}  // namespace control
}  // namespace macsim
