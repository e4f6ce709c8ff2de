// The bounded accessibility-tree walk over AT-SPI, with the same rules as on
// the Mac: the windows whose titles match a prefix first and deep, the others
// to depth 0, one node budget for all windows, depth-first pre-order, and a
// time budget. The walk runs as one task on the AT-SPI thread; the caller's
// worker thread waits for it.
#include <atspi/atspi.h>

#include <climits>
#include <cstdio>
#include <memory>

#include "accessibility_tree_rules.h"
#include "application_contact.h"
#include "atspi_thread.h"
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

// The element's extents on the screen, unless it has none or reports the
// placeholder a toolkit gives a widget that is not shown.
std::optional<AccessibilityFrame> FrameOf(Contact& contact, AtspiAccessible* element) {
  Ref<AtspiComponent> component(
      contact.Ask([&](GError**) { return atspi_accessible_get_component_iface(element); }));
  if (!component || contact.Lost()) return std::nullopt;
  bool failed = false;
  AtspiRect* extents = contact.Ask(
      [&](GError** error) { return atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error); },
      &failed);
  if (extents == nullptr) return std::nullopt;
  std::optional<AccessibilityFrame> frame;
  if (!failed && extents->x != INT_MIN && extents->y != INT_MIN && extents->width >= 0 && extents->height >= 0) {
    frame = AccessibilityFrame{static_cast<double>(extents->x), static_cast<double>(extents->y),
                               static_cast<double>(extents->width), static_cast<double>(extents->height)};
  }
  g_free(extents);
  return frame;
}

// The element's text when it holds text, else its current value when it has
// one, written out as a number.
std::string ValueOf(Contact& contact, AtspiAccessible* element) {
  // Asking for an interface may be a request of its own.
  if (Ref<AtspiText> text{contact.Ask([&](GError**) { return atspi_accessible_get_text_iface(element); })}) {
    return atspi::TakeText(contact.Ask([&](GError** error) { return atspi_text_get_text(text.get(), 0, -1, error); }));
  }
  if (contact.Lost()) return std::string();
  if (Ref<AtspiValue> value{contact.Ask([&](GError**) { return atspi_accessible_get_value_iface(element); })}) {
    bool failed = false;
    const gdouble current =
        contact.Ask([&](GError** error) { return atspi_value_get_current_value(value.get(), error); }, &failed);
    if (failed) return std::string();
    char written[32];
    std::snprintf(written, sizeof written, "%.15g", current);
    return written;
  }
  return std::string();
}

// Reads one element into `node` (all but its depth). False when the element
// cannot be read at all: it is then left out with its subtree.
bool ReadElement(Contact& contact, AtspiAccessible* element, bool includeValues, AccessibilityNode& node) {
  if (contact.Lost()) return false;
  bool failed = false;
  const AtspiRole role = contact.Ask([&](GError** error) { return atspi_accessible_get_role(element, error); }, &failed);
  if (failed || contact.Lost()) return false;
  node.role = atspi::RoleName(role);
  node.title = atspi::TakeText(contact.Ask([&](GError** error) { return atspi_accessible_get_name(element, error); }));
  node.name =
      atspi::TakeText(contact.Ask([&](GError** error) { return atspi_accessible_get_description(element, error); }));
  node.identifier =
      atspi::TakeText(contact.Ask([&](GError** error) { return atspi_accessible_get_accessible_id(element, error); }));
  node.frame = FrameOf(contact, element);
  if (includeValues && !contact.Lost()) node.value = ValueOf(contact, element);
  return true;
}

// Lists the children of `parent` in pre-order and, while depth < maxDepth,
// their descendants. A limit reached anywhere ends the whole walk, since
// every enclosing level tests it again before its next child.
void AppendChildren(Contact& contact, AtspiAccessible* parent, int32_t depth, int32_t maxDepth, TreeWalk& walk,
                    std::vector<AccessibilityNode>& nodes) {
  if (contact.Lost()) return;
  const gint count = contact.Ask([&](GError** error) { return atspi_accessible_get_child_count(parent, error); });
  for (gint i = 0; i < count; ++i) {
    if (LimitReached(walk) || contact.Lost()) return;
    Ref<AtspiAccessible> child(
        contact.Ask([&](GError** error) { return atspi_accessible_get_child_at_index(parent, i, error); }));
    if (!child) continue;
    AccessibilityNode node;
    if (!ReadElement(contact, child.get(), walk.options.includeValues, node)) continue;
    ++walk.visitedNodes;
    node.depth = depth;
    nodes.push_back(std::move(node));
    if (depth < maxDepth) AppendChildren(contact, child.get(), depth + 1, maxDepth, walk, nodes);
  }
}

struct GatheredWindow {
  Ref<AtspiAccessible> element;
  AccessibilityNode read;  // title and frame; windows never read values
};

// The windows of the process's applications, each read once, in the
// desktop's and then the application's order.
std::vector<GatheredWindow> GatherWindows(Contact& contact, uint32_t processId, const TreeWalk& walk) {
  std::vector<GatheredWindow> windows;
  for (const Ref<AtspiAccessible>& application : atspi::ApplicationsOf(processId)) {
    if (contact.Lost()) break;
    const gint count =
        contact.Ask([&](GError** error) { return atspi_accessible_get_child_count(application.get(), error); });
    for (gint i = 0; i < count; ++i) {
      if (LimitReached(walk) || contact.Lost()) return windows;
      Ref<AtspiAccessible> window(contact.Ask(
          [&](GError** error) { return atspi_accessible_get_child_at_index(application.get(), i, error); }));
      if (!window) continue;
      GatheredWindow gathered{std::move(window), {}};
      if (!ReadElement(contact, gathered.element.get(), false, gathered.read)) continue;
      windows.push_back(std::move(gathered));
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
  std::vector<GatheredWindow> windows = GatherWindows(contact, processId, walk);
  tree_rules::ExpandedWindowsFirst(options, windows,
                                   [](const GatheredWindow& window) -> const std::string& { return window.read.title; });
  for (const GatheredWindow& gathered : windows) {
    if (LimitReached(walk)) break;
    AccessibilityWindow window;
    window.title = gathered.read.title;
    window.frame = gathered.read.frame;
    AppendChildren(contact, gathered.element.get(), 0, tree_rules::WindowDepthLimit(options, window.title), walk,
                   window.nodes);
    result.push_back(std::move(window));
  }
  return result;
}

}  // namespace

std::optional<std::vector<AccessibilityWindow>> GetAccessibilityTree(uint32_t processId,
                                                                      const AccessibilityTreeOptions& options) {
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
