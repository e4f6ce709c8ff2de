// AppKit's workspace: the running applications. Each listing hands out fresh
// application objects in an autoreleased array, so a caller that forgets its
// autorelease pool shows up in the live-object count.
//
// As on a Mac, the list a process sees is read at its first listing and then
// changes only when the main run loop turns, which delivers the workspace's
// notifications: in a host that never runs it (plain Node) the list stays
// as it was first read.
#include "macsim/NSWorkspace.h"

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

const bool g_registered = macsim::RegisterReset([] {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_applications.clear();
  g_seen.reset();
});

// A turn of the main run loop delivers every change so far.
const bool g_turnHandler = macsim::RegisterMainRunLoopTurnHandler([] {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_seen) g_seen = g_applications;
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
    if (!g_seen || macsim::MainRunLoopTurnsByItself()) g_seen = g_applications;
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
  return application == nullptr ? 0 : application->description.activationPolicy;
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
}

void RemoveRunningApplication(pid_t pid) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<RunningApplicationSpec> kept;
  for (RunningApplicationSpec& description : g_applications) {
    if (description.pid != pid) kept.push_back(std::move(description));
  }
  g_applications = std::move(kept);
}

}  // namespace macsim::control::workspace
