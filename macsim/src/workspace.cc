// AppKit's workspace: the running applications. Each listing hands out fresh
// application objects in an autoreleased array, so a caller that forgets its
// autorelease pool shows up in the live-object count.
//
// As on a Mac, the list a process sees is read at its first listing and then
// changes only when the main run loop turns, which delivers the workspace's
// notifications, one launch or quit per pass: in a host that never runs it
// (plain Node) the list stays as it was first read.
#include "macsim/NSWorkspace.h"

#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "macsim_control/workspace.h"
#include "object.h"
#include "reset.h"
#include "run_loop.h"

struct __NSWorkspace : macsim::Object {
  __NSWorkspace() : Object(macsim::TypeId::kOther) { MakeImmortal(); }
};

struct __NSRunningApplication : macsim::Object {
  explicit __NSRunningApplication(macsim::control::workspace::RunningApplicationSpec description)
      : Object(macsim::TypeId::kOther), description(std::move(description)) {}
  const macsim::control::workspace::RunningApplicationSpec description;
};

namespace {

using macsim::control::workspace::RunningApplicationSpec;

std::mutex g_mutex;
std::vector<RunningApplicationSpec> g_applications;               // what runs; guarded by g_mutex
std::optional<std::vector<RunningApplicationSpec>> g_seen;        // what this process sees; guarded by g_mutex
// Launches and quits since the list was first read that this process has not
// been told of yet, oldest first: each a notification waiting for the main
// run loop. Guarded by g_mutex.
struct PendingChange {
  std::optional<RunningApplicationSpec> launched;  // absent: `quit` quit
  pid_t quit = 0;
};
std::deque<PendingChange> g_pending;

const bool g_registered = macsim::RegisterReset([] {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_applications.clear();
  g_seen.reset();
  g_pending.clear();
});

void RemoveFrom(std::vector<RunningApplicationSpec>& applications, pid_t pid) {
  std::vector<RunningApplicationSpec> kept;
  for (RunningApplicationSpec& description : applications) {
    if (description.pid != pid) kept.push_back(std::move(description));
  }
  applications = std::move(kept);
}

// A pass of the main run loop delivers the oldest pending change.
const bool g_turnHandler = macsim::RegisterMainRunLoopTurnHandler([] {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_seen || g_pending.empty()) return false;
  PendingChange change = std::move(g_pending.front());
  g_pending.pop_front();
  if (change.launched) {
    g_seen->push_back(std::move(*change.launched));
  } else {
    RemoveFrom(*g_seen, change.quit);
  }
  return true;
});

NSString* AutoreleasedCopy(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  auto* string = new __CFString(*text);
  macsim::Autorelease(string);
  return string;
}

}  // namespace

NSWorkspace* NSWorkspace_sharedWorkspace(void) {
  static __NSWorkspace* const workspace = new __NSWorkspace();
  return workspace;
}

NSArray* NSWorkspace_runningApplications(const NSWorkspace* workspace) {
  if (workspace == nullptr) return nullptr;
  std::vector<RunningApplicationSpec> specs;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_seen || macsim::MainRunLoopTurnsByItself()) {
      g_seen = g_applications;
      g_pending.clear();
    }
    specs = *g_seen;
  }
  std::vector<CFTypeRef> values;
  values.reserve(specs.size());
  for (RunningApplicationSpec& description : specs) values.push_back(new __NSRunningApplication(std::move(description)));
  auto* array = new __CFArray(std::move(values));
  macsim::Autorelease(array);
  return array;
}

NSApplicationActivationPolicy NSRunningApplication_activationPolicy(const NSRunningApplication* application) {
  if (application == nullptr) return NSApplicationActivationPolicyRegular;  // a message to nil answers 0
  return static_cast<NSApplicationActivationPolicy>(application->description.activationPolicy);
}

pid_t NSRunningApplication_processIdentifier(const NSRunningApplication* application) {
  return application == nullptr ? 0 : application->description.pid;
}

NSString* NSRunningApplication_bundleIdentifier(const NSRunningApplication* application) {
  return application == nullptr ? nullptr : AutoreleasedCopy(application->description.bundleId);
}

NSString* NSRunningApplication_localizedName(const NSRunningApplication* application) {
  return application == nullptr ? nullptr : AutoreleasedCopy(application->description.localizedName);
}

namespace macsim::control::workspace {

void AddRunningApplication(const RunningApplicationSpec& description) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_applications.push_back(description);
  if (g_seen) g_pending.push_back(PendingChange{description, 0});
}

void RemoveRunningApplication(pid_t pid) {
  std::lock_guard<std::mutex> lock(g_mutex);
  RemoveFrom(g_applications, pid);
  if (g_seen) g_pending.push_back(PendingChange{std::nullopt, pid});
}

}  // namespace macsim::control::workspace
