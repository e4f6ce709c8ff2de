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
#include "application_channel.h"
#include "application_contact.h"
#include "atspi_thread.h"
#include "element_requests.h"
#include "role_names.h"
#include "tree_walk.h"
#include "cached_tree_walk.h"
#include "system_access.h"
#include "system_access_linux.h"

namespace {

using atspi::Clock;
using atspi::Contact;
using atspi::LimitReached;
using atspi::MustStop;
using atspi::Ref;
using atspi::TreeWalk;

// Most elements asked for at once: enough to fill the round trips, few
// enough for any bus's limit on replies outstanding.
constexpr size_t kMaxElementsPerBatch = 64;

// An element's answers in the module's terms (all but its depth), and its
// children when they were asked for. False when the element cannot be read
// at all: it is then left out with its subtree.
bool ReadAnswers(Contact& contact, atspi::ElementAnswers& answers, bool includeValues, AccessibilityNode& node,
                 std::vector<atspi::ElementRef>* children, int32_t* childCount = nullptr) {
  uint32_t role = 0;
  if (!atspi::ReadRole(contact.Receive(answers.role), role)) return false;
  node.role = atspi::RoleName(static_cast<AtspiRole>(role));
  // AT-SPI's name is what a Mac calls the title; its description, the name.
  node.title = atspi::ReadTextProperty(contact.Receive(answers.name));
  node.name = atspi::ReadTextProperty(contact.Receive(answers.description));
  node.identifier = atspi::ReadTextProperty(contact.Receive(answers.identifier));
  if (std::optional<int32_t> count = atspi::ReadIntProperty(contact.Receive(answers.childCount))) {
    if (childCount != nullptr) *childCount = *count;
  }
  node.frame = atspi::ReadExtents(contact.Receive(answers.extents));
  if (children != nullptr) *children = atspi::ReadChildren(contact.Receive(answers.children));
  if (includeValues) {
    DBusMessage* text = contact.Receive(answers.text);
    node.value = atspi::ReadValueText(text, contact.Receive(answers.value));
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
    if (MustStop(walk, contact)) return;
    const size_t room = static_cast<size_t>(walk.options.maxNodes - walk.visitedNodes);
    const size_t batch = std::min({children.size() - next, room, kMaxElementsPerBatch});
    std::vector<atspi::ElementAnswers> answers;
    answers.reserve(batch);
    for (size_t i = 0; i < batch; ++i) {
      answers.push_back(atspi::AskElement(bus, children[next + i], descend, walk.options.includeValues));
    }
    for (size_t i = 0; i < batch; ++i) {
      if (MustStop(walk, contact)) return;
      AccessibilityNode node;
      std::vector<atspi::ElementRef> grandchildren;
      int32_t childCount = 0;
      if (!ReadAnswers(contact, answers[i], walk.options.includeValues, node, descend ? &grandchildren : nullptr,
                       &childCount)) {
        continue;
      }
      if (!descend && childCount > 0) tree_rules::NoteDepthCut(walk.depthCapped, walk.cutShort);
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
std::vector<GatheredWindow> GatherWindows(Contact& contact, DBusConnection* bus,
                                          const std::vector<Ref<AtspiAccessible>>& applications, TreeWalk& walk) {
  std::vector<GatheredWindow> windows;
  for (const Ref<AtspiAccessible>& application : applications) {
    const AtspiObject* object = ATSPI_OBJECT(application.get());
    if (object->app == nullptr || object->app->bus_name == nullptr || object->path == nullptr) continue;
    if (MustStop(walk, contact)) break;
    atspi::PendingReply asked = atspi::AskChildren(bus, {object->app->bus_name, object->path});
    const std::vector<atspi::ElementRef> elements = atspi::ReadChildren(contact.Receive(asked));
    for (size_t next = 0; next < elements.size(); next += kMaxElementsPerBatch) {
      const size_t batch = std::min(elements.size() - next, kMaxElementsPerBatch);
      std::vector<atspi::ElementAnswers> answers;
      answers.reserve(batch);
      for (size_t i = 0; i < batch; ++i) answers.push_back(atspi::AskElement(bus, elements[next + i], true, false));
      for (atspi::ElementAnswers& answer : answers) {
        if (MustStop(walk, contact)) return windows;
        GatheredWindow window;
        if (ReadAnswers(contact, answer, false, window.read, &window.children)) windows.push_back(std::move(window));
      }
    }
  }
  return windows;
}

// The tree read in bulk (the windows' subtrees, else the application's
// cached listing), on the application's own socket where it offers one, when
// the process has one application that offers either; nothing otherwise,
// with the walk as it was.
std::optional<std::vector<AccessibilityWindow>> ReadListedTree(Contact& contact, DBusConnection* bus,
                                                               const std::vector<Ref<AtspiAccessible>>& applications,
                                                               atspi::Road road, TreeWalk& walk) {
  if (applications.size() != 1) return std::nullopt;
  const AtspiObject* object = ATSPI_OBJECT(applications.front().get());
  if (object->app == nullptr || object->app->bus_name == nullptr || object->path == nullptr) return std::nullopt;
  const atspi::ElementRef application{object->app->bus_name, object->path};
  DBusConnection* channel = atspi::ApplicationChannel(contact, bus, application.busName);
  atspi::PendingReply asked = atspi::AskChildren(channel, application);
  const std::vector<atspi::ElementRef> windows = atspi::ReadChildren(contact.Receive(asked));
  if (contact.Lost()) return std::nullopt;
  std::optional<std::vector<AccessibilityWindow>> listed =
      atspi::WalkCachedTree(contact, channel, application, windows, road, walk);
  if (!listed) {
    // The walk element by element starts afresh with what is left of the time.
    walk.visitedNodes = 0;
    walk.cutShort = TreeCutShort();
  }
  return listed;
}

// The walk itself, on the AT-SPI thread.
std::vector<AccessibilityWindow> WalkTree(uint32_t processId, const AccessibilityTreeOptions& options,
                                          Clock::time_point deadline, TreeCutShort& cutShort) {
  TreeWalk walk{options, deadline, 0, false, TreeCutShort()};
  Contact contact(processId, system_access_linux::CallStartOf(deadline));
  std::vector<AccessibilityWindow> result;
  DBusConnection* bus = atspi_get_a11y_bus();
  if (bus == nullptr) return result;
  const auto found = atspi::ApplicationsOf({processId});
  const std::vector<Ref<AtspiAccessible>>& applications = found.at(processId);
  // A browser that has not built its windows' content yet builds it for the next read.
  atspi::WakeWindows(contact, applications);
  const atspi::Road road = atspi::ChooseRoad(options, processId);
  if (road != atspi::Road::kElementByElement) {
    if (std::optional<std::vector<AccessibilityWindow>> listed = ReadListedTree(contact, bus, applications, road, walk)) {
      cutShort = walk.cutShort;
      return std::move(*listed);
    }
    if (contact.Lost()) {
      cutShort.unanswered = true;
      return result;
    }
    if (road == atspi::Road::kListing || road == atspi::Road::kSubtrees) return result;
  }
  std::vector<GatheredWindow> windows = GatherWindows(contact, bus, applications, walk);
  if (contact.Lost()) walk.cutShort.unanswered = true;
  tree_rules::ExpandedWindowsFirst(options, windows,
                                   [](const GatheredWindow& window) -> const std::string& { return window.read.title; });
  for (const GatheredWindow& gathered : windows) {
    if (LimitReached(walk)) {
      tree_rules::NoteLimitCut(options, walk.visitedNodes, walk.cutShort);
      break;
    }
    AccessibilityWindow window;
    window.title = gathered.read.title;
    window.frame = gathered.read.frame;
    walk.depthCapped = tree_rules::IsExpandedTitle(options, window.title);
    AppendChildren(contact, bus, gathered.children, 0, tree_rules::WindowDepthLimit(options, window.title), walk,
                   window.nodes);
    result.push_back(std::move(window));
  }
  cutShort = walk.cutShort;
  return result;
}

}  // namespace

std::optional<std::vector<AccessibilityWindow>> GetAccessibilityTree(uint32_t processId,
                                                                      const AccessibilityTreeOptions& options,
                                                                      ReadDeadline budget,
                                                                      TreeCutShort* cutShort) {
  // No trees while the session's accessibility switch is off, as a Mac gives
  // none without trust.
  if (ReadAccessibilitySwitch() == AccessibilitySwitch::kOff) return std::nullopt;
  const Clock::time_point deadline = system_access_linux::DeadlineOf(budget);
  // A read that spent its budget waiting for a worker thread, or for the
  // reads before it on the AT-SPI thread, asks nothing: it is cut short by
  // time with no window read, as a budget spent while gathering windows is.
  if (system_access_linux::OutOfTime(deadline)) {
    if (cutShort != nullptr) cutShort->time = true;
    return std::vector<AccessibilityWindow>();
  }
  struct Read {
    std::vector<AccessibilityWindow> windows;
    TreeCutShort cutShort;
  };
  auto read = std::make_shared<Read>();
  // The task keeps its own copy of the options: it may outlive this call.
  auto task = [read, processId, options, deadline] {
    if (system_access_linux::OutOfTime(deadline)) {
      read->cutShort.time = true;
      return;
    }
    read->windows = WalkTree(processId, options, deadline, read->cutShort);
  };
  switch (atspi::RunTask(task, system_access_linux::WaitLimit(deadline))) {
    case atspi::TaskOutcome::kDone:
      if (cutShort != nullptr) *cutShort = read->cutShort;
      return std::move(read->windows);
    case atspi::TaskOutcome::kUnavailable: return std::nullopt;
    case atspi::TaskOutcome::kLate: break;
  }
  if (cutShort != nullptr) cutShort->time = true;
  return std::vector<AccessibilityWindow>();
}
