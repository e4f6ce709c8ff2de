// What the system reads of other applications: the regular running
// applications, their windows' titles and documents, and a bounded
// accessibility tree of one process's windows. Platform-neutral records; the
// readers are implemented against the platform in the *_mac sources. None of
// them throws or reports an error: failures yield fewer records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One regular running application.
struct RunningApp {
  int32_t processId = 0;    // always greater than 0
  std::string processName;  // bundle identifier, else localized name; never empty
};

// One titled window of a process.
struct AppWindow {
  uint32_t processId = 0;
  std::string title;  // never empty
  std::string url;    // the window's document as text or absolute URL; empty when none
};

inline bool operator==(const RunningApp& a, const RunningApp& b) {
  return a.processId == b.processId && a.processName == b.processName;
}
inline bool operator==(const AppWindow& a, const AppWindow& b) {
  return a.processId == b.processId && a.title == b.title && a.url == b.url;
}

// Regular applications with a process id and a name, in the workspace's order.
// Runs on the JavaScript thread.
std::vector<RunningApp> GetRunningApps();

// For each process id, in order, the running application (as GetRunningApps
// lists it) the process belongs to: itself when it is one, else the process
// the system holds responsible for it when that is one (the Mac), else its
// nearest ancestor that is one. No value for an id no process has, or one
// that belongs to no application. Reads the application list once. Runs on
// the JavaScript thread.
std::vector<std::optional<RunningApp>> GetOwningApps(const std::vector<uint32_t>& processIds);

// When a read of windows or of a tree must end: 1.5 seconds after it was
// asked for. The JavaScript boundary starts the budget on the JavaScript
// thread, when the call is made, so that the time a read waits for one of
// the host's worker threads (and for the reads queued before it) is spent
// from its own budget: a call settles in time however many run at once.
// Read on the platform's own monotonic clock, the one its readers compare
// with (dispatch's on the Mac, whose manual clock drives the simulated one);
// only that platform reads the value.
struct ReadDeadline {
  uint64_t when = 0;
};

// A read's budget, starting now. Callable from any thread.
ReadDeadline StartReadBudget();

// The titled windows of the given processes, each process read once, in
// ascending id order, until `deadline`. No list when this process is not
// trusted for accessibility. Blocks: call it from a worker thread.
std::optional<std::vector<AppWindow>> GetWindows(const std::vector<uint32_t>& processIds,
                                                 ReadDeadline deadline = StartReadBudget());

// Limits of a tree read. The member defaults are what a caller gets when it
// names no limit.
struct AccessibilityTreeOptions {
  int32_t maxDepth = 8;     // deepest node depth listed under an expanded window
  uint64_t maxNodes = 800;  // most nodes listed over all windows together
  std::vector<std::string> expandWindowTitlePrefixes;  // UTF-8; case-sensitive
  bool includeValues = false;                          // whether text values are read
  // Whether the application is first asked to build its web content tree
  // (Chromium and Electron applications build it only on request): the
  // application element's "AXManualAccessibility" is set to true, and
  // "AXEnhancedUserInterface" too when enhancedUserInterface is also set.
  // Both change the other application for as long as it runs. Ignored where
  // the platform has no such request.
  bool enableWebContent = false;
  bool enhancedUserInterface = false;  // only together with enableWebContent
};

struct AccessibilityFrame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

struct AccessibilityNode {
  int32_t depth = 0;  // 0 for a direct child of its window
  std::string role;
  std::string name;   // the element's description
  std::string title;
  std::string value;  // only when values were asked for and the value is text
  std::string identifier;
  std::optional<AccessibilityFrame> frame;  // only with both position and size
};

struct AccessibilityWindow {
  std::string title;
  std::optional<AccessibilityFrame> frame;
  std::vector<AccessibilityNode> nodes;  // depth-first pre-order
};

inline bool operator==(const AccessibilityFrame& a, const AccessibilityFrame& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
inline bool operator==(const AccessibilityNode& a, const AccessibilityNode& b) {
  return a.depth == b.depth && a.role == b.role && a.name == b.name && a.title == b.title && a.value == b.value &&
         a.identifier == b.identifier && a.frame == b.frame;
}
inline bool operator==(const AccessibilityWindow& a, const AccessibilityWindow& b) {
  return a.title == b.title && a.frame == b.frame && a.nodes == b.nodes;
}

// Which limits left part of a tree unread: the node cap, the depth cap of
// an expanded window (a node at maxDepth has children), the time budget, or
// an application that stopped answering during the read.
struct TreeCutShort {
  bool maxNodes = false;
  bool maxDepth = false;
  bool unexpanded = false;  // a window not expanded has elements below its depth 0
  bool time = false;
  bool unanswered = false;
};

// The windows of one process with their nodes: windows whose titles start
// with one of the prefixes first and walked to maxDepth, the others to depth
// 0; at most maxNodes nodes in all, until `deadline`. No list when this
// process is not trusted for accessibility. Blocks: call it from a worker
// thread. `cutShort`, when given, learns which limits cut the read.
std::optional<std::vector<AccessibilityWindow>> GetAccessibilityTree(uint32_t processId,
                                                                      const AccessibilityTreeOptions& options,
                                                                      ReadDeadline deadline = StartReadBudget(),
                                                                      TreeCutShort* cutShort = nullptr);
