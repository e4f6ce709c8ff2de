// Running applications from the workspace, and window titles and documents
// through the accessibility interface.
#include <platform/autorelease_pool.h>
#include <platform/ApplicationServices.h>
#include <platform/NSWorkspace.h>
#include <platform/pthread.h>

#include <set>

#include "system_access.h"
#include "system_access_mac.h"

namespace {

// One attribute of an element as a string, autoreleased, or nil: text as it
// is, a URL as its absolute string, anything else nil.
const NSString* CopyStringAttribute(AXUIElementRef element, CFStringRef attributeName) {
  CFTypeRef value = nullptr;
  const AXError error = AXUIElementCopyAttributeValue(element, attributeName, &value);
  if (error != kAXErrorSuccess || value == nullptr) {
    if (value != nullptr) CFRelease(value);
    return nullptr;
  }
  const NSString* string = nullptr;
  if (CFGetTypeID(value) == CFStringGetTypeID()) {
    string = static_cast<const NSString*>(value);
  } else if (CFGetTypeID(value) == CFURLGetTypeID()) {
    string = NSURL_absoluteString(static_cast<const NSURL*>(value));
  }
  // The string may live inside the value, so it is kept before the value goes.
  if (string != nullptr) NSObject_autorelease(NSObject_retain(string));
  CFRelease(value);
  return string;
}

// The workspace's list of running applications changes only when the main
// run loop turns and delivers its notifications. An application host runs
// that loop all the time; plain Node never does, so there the list would
// stay as first read. Called on the main thread while its run loop is not
// running, this runs it without waiting, so the list is current. It
// never nests inside a running loop (that is the host's own), and from any
// other thread it cannot help: there the list is as of the main run loop's
// last turn.
constexpr int kMaxRunLoopPasses = 64;

void TurnMainRunLoopIfIdle() {
  if (pthread_main_np() == 0) return;
  CFRunLoopMode running = CFRunLoopCopyCurrentMode(CFRunLoopGetMain());
  if (running != nullptr) {
    CFRelease(running);
    return;
  }
  // One zero-second pass handles at most a source or two, each at most one
  // launch or quit: passes are repeated while they handle something, up to
  // a bound, so a burst of launches shows in one call without letting a
  // source that never goes quiet hold the caller.
  for (int pass = 0; pass < kMaxRunLoopPasses; ++pass) {
    if (CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true) != kCFRunLoopRunHandledSource) return;
  }
}

}  // namespace

std::string ToUtf8(const NSString* string) {
  if (string == nullptr) return std::string();
  const char* utf8 = NSString_UTF8String(string);
  return utf8 == nullptr ? std::string() : std::string(utf8);
}

std::vector<RunningApp> GetRunningApps() {
  std::vector<RunningApp> apps;
  AutoreleasePool pool;
  TurnMainRunLoopIfIdle();
  const NSArray* running = NSWorkspace_runningApplications(NSWorkspace_sharedWorkspace());
  const NSUInteger count = NSArray_count(running);
  for (NSUInteger i = 0; i < count; ++i) {
    const auto* application = static_cast<const NSRunningApplication*>(NSArray_objectAtIndex(running, i));
    if (NSRunningApplication_activationPolicy(application) != NSApplicationActivationPolicyRegular) continue;
    const pid_t processId = NSRunningApplication_processIdentifier(application);
    if (processId <= 0) continue;
    // A present but empty bundle identifier is not replaced: such an
    // application is left out rather than named by something else.
    const NSString* name = NSRunningApplication_bundleIdentifier(application);
    if (name == nullptr) name = NSRunningApplication_localizedName(application);
    if (NSString_length(name) == 0) continue;
    apps.push_back(RunningApp{processId, ToUtf8(name)});
  }
  return apps;
}

void system_access::RunOnAccessibilityQueue(const std::function<void()>& work) {
  // Made once and kept for the life of the process.
  static const dispatch_queue_t queue = dispatch_queue_create("com.quorvel.accessibility", DISPATCH_QUEUE_SERIAL);
  dispatch_sync(queue, [&work] { work(); });
}

namespace {

std::optional<std::vector<AppWindow>> ReadWindows(const std::vector<uint32_t>& processIds, dispatch_time_t deadline) {
  if (!AXIsProcessTrusted()) return std::nullopt;
  const std::set<uint32_t> ids(processIds.begin(), processIds.end());
  std::vector<AppWindow> windows;
  AutoreleasePool pool;
  if (ids.empty()) return windows;
  auto budgetUsed = [deadline] { return dispatch_time(DISPATCH_TIME_NOW, 0) >= deadline; };

  bool stopped = false;
  for (auto id = ids.begin(); id != ids.end() && !stopped; ++id) {
    if (budgetUsed()) break;
    AXUIElementRef application = AXUIElementCreateApplication(static_cast<pid_t>(*id));
    if (application == nullptr) continue;
    AXUIElementSetMessagingTimeout(application, system_access::kMessagingTimeoutSeconds);
    CFTypeRef list = nullptr;
    const AXError error = AXUIElementCopyAttributeValue(application, kAXWindowsAttribute, &list);
    CFRelease(application);
    if (error != kAXErrorSuccess || list == nullptr) {
      if (list != nullptr) CFRelease(list);
      continue;
    }
    if (CFGetTypeID(list) != CFArrayGetTypeID()) {
      CFRelease(list);
      continue;
    }
    const auto* windowList = static_cast<const NSArray*>(list);
    const NSUInteger count = NSArray_count(windowList);
    for (NSUInteger i = 0; i < count; ++i) {
      if (budgetUsed()) {
        stopped = true;
        break;
      }
      auto window = static_cast<AXUIElementRef>(NSArray_objectAtIndex(windowList, i));
      AXUIElementSetMessagingTimeout(window, system_access::kMessagingTimeoutSeconds);
      std::string title = ToUtf8(CopyStringAttribute(window, kAXTitleAttribute));
      if (title.empty()) continue;
      std::string url = ToUtf8(CopyStringAttribute(window, kAXDocumentAttribute));
      windows.push_back(AppWindow{*id, std::move(title), std::move(url)});
    }
    CFRelease(list);
  }
  return windows;
}

}  // namespace

// On dispatch's clock, which the simulated Mac's manual clock drives: a
// read there spends exactly the time its test moves the clock by.
ReadDeadline StartReadBudget() {
  return ReadDeadline{dispatch_time(DISPATCH_TIME_NOW, system_access::kReadBudgetNanoseconds)};
}

std::optional<std::vector<AppWindow>> GetWindows(const std::vector<uint32_t>& processIds, ReadDeadline deadline) {
  std::optional<std::vector<AppWindow>> windows;
  system_access::RunOnAccessibilityQueue([&] { windows = ReadWindows(processIds, deadline.when); });
  return windows;
}
