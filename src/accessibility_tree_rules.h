// The rules every platform's tree walk keeps, whatever its accessibility
// interface: which windows are expanded, and in what order windows are
// walked. The limits themselves (depth, node count, time) are applied by
// each walk as it goes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "system_access.h"

namespace tree_rules {

// A walk stops once less than this is left of its time budget.
constexpr int64_t kStopMarginNanoseconds = 1000000;

// Whether a window with this title is walked deep: some prefix of the
// options is a byte prefix of the title (case-sensitive; an empty prefix
// matches every title, the empty title included).
inline bool IsExpandedTitle(const AccessibilityTreeOptions& options, const std::string& title) {
  for (const std::string& prefix : options.expandWindowTitlePrefixes) {
    if (prefix.size() <= title.size() && title.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

// The depth a window's nodes are listed to: the options' maxDepth when the
// window is expanded, else its direct children only.
inline int32_t WindowDepthLimit(const AccessibilityTreeOptions& options, const std::string& title) {
  return IsExpandedTitle(options, title) ? options.maxDepth : 0;
}

// Notes why a walk ended with something left unread: the node budget when
// it is spent, else the time budget.
inline void NoteLimitCut(const AccessibilityTreeOptions& options, uint64_t visitedNodes, TreeCutShort& cutShort) {
  if (visitedNodes >= options.maxNodes) cutShort.maxNodes = true;
  else cutShort.time = true;
}

// Notes that a node at its window's depth limit has children left unread:
// the depth cap of an expanded window, else a window not expanded at all.
inline void NoteDepthCut(bool expanded, TreeCutShort& cutShort) {
  if (expanded) cutShort.maxDepth = true;
  else cutShort.unexpanded = true;
}

// Moves the items with expanded titles to the front; both groups keep their
// order, so the expanded windows receive the shared node budget first.
template <typename Item, typename TitleOf>
void ExpandedWindowsFirst(const AccessibilityTreeOptions& options, std::vector<Item>& items, TitleOf titleOf) {
  if (options.expandWindowTitlePrefixes.empty()) return;
  std::stable_partition(items.begin(), items.end(),
                        [&](const Item& item) { return IsExpandedTitle(options, titleOf(item)); });
}

}  // namespace tree_rules
