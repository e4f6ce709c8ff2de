// The bounded accessibility-tree walk over AT-SPI, with the same rules as on
// the Mac: the windows whose titles match a prefix first and deep, the others
// to depth 0, one node budget for all windows, depth-first pre-order, and a
// time budget. The walk runs as one task on the AT-SPI thread; the caller's
// worker thread waits for it. The applications are found through libatspi;
// their elements are read with requests sent many at a time.
#include <atspi/atspi.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "accessibility_bus.h"
#include "accessibility_tree_rules.h"
#include "application_contact.h"
#include "atspi_thread.h"
#include "element_requests.h"
#include "role_names.h"
#include "system_access.h"
#include "system_access_linux.h"

namespace {

using atspi::Clock;
using atspi::Contact;
using atspi::Ref;

struct TreeWalk {
  const AccessibilityTreeOptions& options;
  Clock::time_point deadline;
  uint64_t visitedNodes = 0;
};

// Whether the walk must end: the node budget is spent, or less than a
// millisecond of the time budget is left.
bool LimitReached(const TreeWalk& walk) {
  if (walk.visitedNodes >= walk.options.maxNodes) return true;
  return Clock::now() + std::chrono::nanoseconds(tree_rules::kStopMarginNanoseconds) > walk.deadline;
}

// Most elements asked for at once: enough to fill the round trips, few
// enough for any bus's limit on replies outstanding.
constexpr size_t kMaxElementsPerBatch = 64;

// An element's answers in the module's terms (all but its depth), and its
// children when they were asked for. False when the element cannot be read
// at all: it is then left out with its subtree.
bool ReadAnswers(Contact& contact, atspi::ElementAnswers& answers, bool includeValues, AccessibilityNode& node,
                 std::vector<atspi::ElementRef>* children) {
  uint32_t role = 0;
  if (!atspi::ReadRole(contact.Receive(answers.role), role)) return false;
  node.role = atspi::RoleName(static_cast<AtspiRole>(role));
  atspi::ReadProperties(contact.Receive(answers.properties), node);
  node.frame = atspi::ReadExtents(contact.Receive(answers.extents));
  if (children != nullptr) *children = atspi::ReadChildren(contact.Receive(answers.children));
  if (includeValues) {
    // Text when the element holds text, else its current value as a number.
    std::optional<std::string> text = atspi::ReadText(contact.Receive(answers.text));
    std::optional<double> value = atspi::ReadCurrentValue(contact.Receive(answers.value));
    if (text) {
      node.value = std::move(*text);
    } else if (value) {
      char written[32];
      std::snprintf(written, sizeof written, "%.15g", *value);
      node.value = written;
    }
  }
  return true;
}

// Lists `children` in pre-order and, while depth < maxDepth, their
// descendants. The requests of a row of siblings go out together, as many
// as the node budget can still list. A limit reached anywhere ends the whole
// walk, since every enclosing level tests it again before its next child.
void AppendChildren(Contact& contact, DBusConnection* bus, const std::vector<atspi::ElementRef>& children,
                    int32_t depth, int32_t maxDepth, TreeWalk& walk, std::vector<AccessibilityNode>& nodes) {
  const bool descend = depth < maxDepth;
  size_t next = 0;
  while (next < children.size()) {
    if (LimitReached(walk) || contact.Lost()) return;
    const size_t room = static_cast<size_t>(walk.options.maxNodes - walk.visitedNodes);
    const size_t batch = std::min({children.size() - next, room, kMaxElementsPerBatch});
    std::vector<atspi::ElementAnswers> answers;
    answers.reserve(batch);
    for (size_t i = 0; i < batch; ++i) {
      answers.push_back(atspi::AskElement(bus, children[next + i], descend, walk.options.includeValues));
    }
    for (size_t i = 0; i < batch; ++i) {
      if (LimitReached(walk) || contact.Lost()) return;
      AccessibilityNode node;
      std::vector<atspi::ElementRef> grandchildren;
      if (!ReadAnswers(contact, answers[i], walk.options.includeValues, node, descend ? &grandchildren : nullptr)) {
        continue;
      }
      ++walk.visitedNodes;
      node.depth = depth;
      nodes.push_back(std::move(node));
      if (descend) AppendChildren(contact, bus, grandchildren, depth + 1, maxDepth, walk, nodes);
    }
    next += batch;
  }
}

struct GatheredWindow {
  AccessibilityNode read;  // title and frame; windows never read values
  std::vector<atspi::ElementRef> children;
};

// The windows of the process's applications, each read once, in the
// desktop's and then the application's order.
std::vector<GatheredWindow> GatherWindows(Contact& contact, DBusConnection* bus, uint32_t processId,
                                          const TreeWalk& walk) {
  std::vector<GatheredWindow> windows;
  const auto applications = atspi::ApplicationsOf({processId});
  for (const Ref<AtspiAccessible>& application : applications.at(processId)) {
    const AtspiObject* object = ATSPI_OBJECT(application.get());
    if (object->app == nullptr || object->app->bus_name == nullptr || object->path == nullptr) continue;
    if (LimitReached(walk) || contact.Lost()) break;
    atspi::PendingReply asked = atspi::AskChildren(bus, {object->app->bus_name, object->path});
    const std::vector<atspi::ElementRef> elements = atspi::ReadChildren(contact.Receive(asked));
    for (size_t next = 0; next < elements.size(); next += kMaxElementsPerBatch) {
      const size_t batch = std::min(elements.size() - next, kMaxElementsPerBatch);
      std::vector<atspi::ElementAnswers> answers;
      answers.reserve(batch);
      for (size_t i = 0; i < batch; ++i) answers.push_back(atspi::AskElement(bus, elements[next + i], true, false));
      for (atspi::ElementAnswers& answer : answers) {
        if (LimitReached(walk) || contact.Lost()) return windows;
        GatheredWindow window;
        if (ReadAnswers(contact, answer, false, window.read, &window.children)) windows.push_back(std::move(window));
      }
    }
  }
  return windows;
}

// The walk itself, on the AT-SPI thread.
std::vector<AccessibilityWindow> WalkTree(uint32_t processId, const AccessibilityTreeOptions& options,
                                          Clock::time_point deadline) {
  TreeWalk walk{options, deadline, 0};
  Contact contact(processId);
  std::vector<AccessibilityWindow> result;
  DBusConnection* bus = atspi_get_a11y_bus();
  if (bus == nullptr) return result;
  std::vector<GatheredWindow> windows = GatherWindows(contact, bus, processId, walk);
  tree_rules::ExpandedWindowsFirst(options, windows,
                                   [](const GatheredWindow& window) -> const std::string& { return window.read.title; });
  for (const GatheredWindow& gathered : windows) {
    if (LimitReached(walk)) break;
    AccessibilityWindow window;
    window.title = gathered.read.title;
    window.frame = gathered.read.frame;
    AppendChildren(contact, bus, gathered.children, 0, tree_rules::WindowDepthLimit(options, window.title), walk,
                   window.nodes);
    result.push_back(std::move(window));
  }
  return result;
}

}  // namespace

std::optional<std::vector<AccessibilityWindow>> GetAccessibilityTree(uint32_t processId,
                                                                      const AccessibilityTreeOptions& options) {
  // No trees while the session's accessibility switch is off, as a Mac gives
  // none without trust.
  if (ReadAccessibilitySwitch() == AccessibilitySwitch::kOff) return std::nullopt;
  const Clock::time_point deadline = Clock::now() + system_access_linux::kReadBudget;
  auto windows = std::make_shared<std::vector<AccessibilityWindow>>();
  // The task keeps its own copy of the options: it may outlive this call.
  auto task = [windows, processId, options, deadline] { *windows = WalkTree(processId, options, deadline); };
  switch (atspi::RunTask(task, system_access_linux::WaitLimit(deadline))) {
    case atspi::TaskOutcome::kDone: return std::move(*windows);
    case atspi::TaskOutcome::kUnavailable: return std::nullopt;
    case atspi::TaskOutcome::kLate: return std::vector<AccessibilityWindow>();
  }
  return std::vector<AccessibilityWindow>();
}
