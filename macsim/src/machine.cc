#include <malloc.h>

#include <mutex>
#include <vector>

#include "dispatch/queue.h"
#include "macsim_control/machine.h"
#include "object.h"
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
long LiveObjectCount() { return macsim::LiveObjectCount(); }
long LiveQueueCount() { return dispatch::LiveQueueCount(); }
long HeapBytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  // Small blocks from the arenas plus the large ones mapped on their own.
  return static_cast<long>(info.uordblks + info.hblkhd);
}

}  // namespace control
}  // namespace macsim
