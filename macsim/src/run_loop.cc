// Run loops: the main one turns when its thread runs it, or all the time in
// a host that runs it by itself (control::SetMainRunLoopTurnsByItself).
// Other threads' run loops have nothing delivered to them here.
#if !defined(__APPLE__)
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <atomic>
#include <mutex>
#include <vector>

#include "macsim/pthread.h"
#include "macsim_control/run_loop.h"
#include "object.h"
#include "reset.h"
#include "run_loop.h"

struct __CFRunLoop : macsim::Object {
  __CFRunLoop() : Object(macsim::TypeId::kOther) { MakeImmortal(); }
};

namespace {

std::atomic<bool> g_turnsByItself{false};
std::atomic<long> g_turns{0};
std::atomic<bool> g_mainRunning{false};  // the main thread is inside CFRunLoopRunInMode

struct TurnHandlers {
  std::mutex mutex;
  std::vector<std::function<bool()>> handlers;
};

TurnHandlers& Handlers() {
  static TurnHandlers* handlers = new TurnHandlers();  // never destroyed: services register during static init
  return *handlers;
}

const bool g_registered = macsim::RegisterReset([] {
  g_turnsByItself.store(false);
  g_turns.store(0);
});

#if defined(__APPLE__)
bool OnMainThread() { return pthread_main_np() != 0; }
#else
// Linux numbers the main thread as the process.
bool OnMainThread() { return getpid() == static_cast<pid_t>(syscall(SYS_gettid)); }
#endif

// One pass: whether it handled a source.
bool TurnMainRunLoop() {
  g_turns.fetch_add(1);
  std::vector<std::function<bool()>> handlers;
  {
    std::lock_guard<std::mutex> lock(Handlers().mutex);
    handlers = Handlers().handlers;
  }
  for (const auto& handler : handlers) {
    if (handler()) return true;
  }
  return false;
}

}  // namespace

const CFRunLoopMode kCFRunLoopDefaultMode = macsim::ImmortalString("kCFRunLoopDefaultMode");

#if !defined(__APPLE__)
extern "C" int pthread_main_np(void) { return OnMainThread() ? 1 : 0; }
#endif

extern "C" CFRunLoopRef CFRunLoopGetMain(void) {
  static __CFRunLoop* const main = new __CFRunLoop();
  return main;
}

extern "C" CFRunLoopRef CFRunLoopGetCurrent(void) {
  if (OnMainThread()) return CFRunLoopGetMain();
  thread_local __CFRunLoop* const current = new __CFRunLoop();
  return current;
}

extern "C" CFRunLoopMode CFRunLoopCopyCurrentMode(CFRunLoopRef runLoop) {
  if (runLoop == nullptr) return nullptr;
  const bool running =
      runLoop == CFRunLoopGetMain() ? (g_turnsByItself.load() || g_mainRunning.load()) : false;
  return running ? static_cast<CFRunLoopMode>(CFRetain(kCFRunLoopDefaultMode)) : nullptr;
}

extern "C" CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval, Boolean) {
  if (mode == nullptr || !OnMainThread()) return kCFRunLoopRunFinished;
  g_mainRunning.store(true);
  const bool handled = TurnMainRunLoop();
  g_mainRunning.store(false);
  return handled ? kCFRunLoopRunHandledSource : kCFRunLoopRunTimedOut;
}

namespace macsim {

bool RegisterMainRunLoopTurnHandler(std::function<bool()> handler) {
  std::lock_guard<std::mutex> lock(Handlers().mutex);
  Handlers().handlers.push_back(std::move(handler));
  return true;
}

bool MainRunLoopTurnsByItself() { return g_turnsByItself.load(); }

}  // namespace macsim

namespace macsim::control {

void SetMainRunLoopTurnsByItself(bool turns) { g_turnsByItself.store(turns); }
long MainRunLoopTurnCount() { return g_turns.load(); }

}  // namespace macsim::control
