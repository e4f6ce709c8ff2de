// The state of one tree read on the AT-SPI thread, shared by its two roads
// (the application's cached listing, and element by element): the limits,
// what has been listed, and why the read was cut short.
#pragma once

#include <chrono>
#include <cstdint>

#include "accessibility_tree_rules.h"
#include "application_contact.h"
#include "atspi_thread.h"
#include "system_access.h"

namespace atspi {

struct TreeWalk {
  const AccessibilityTreeOptions& options;
  Clock::time_point deadline;
  uint64_t visitedNodes = 0;
  bool depthCapped = false;  // whether the window being walked is expanded
  TreeCutShort cutShort;
};

// Whether less than a millisecond of the time budget is left.
inline bool OutOfTime(const TreeWalk& walk) {
  return Clock::now() + std::chrono::nanoseconds(tree_rules::kStopMarginNanoseconds) > walk.deadline;
}

// Whether the walk must end: the node budget is spent, or the time is up.
inline bool LimitReached(const TreeWalk& walk) {
  return walk.visitedNodes >= walk.options.maxNodes || OutOfTime(walk);
}

// Whether the walk must end before its next element, noting why when it must.
inline bool MustStop(TreeWalk& walk, const Contact& contact) {
  if (LimitReached(walk)) {
    tree_rules::NoteLimitCut(walk.options, walk.visitedNodes, walk.cutShort);
    return true;
  }
  if (contact.Lost()) {
    walk.cutShort.unanswered = true;
    return true;
  }
  return false;
}

}  // namespace atspi
