// The tree read in bulk: each window's whole subtree in one request
// (names, descriptions, identifiers, extents, and with values what holds
// text and each current value), then the application's cached listing of
// its objects for their roles, unless its rows are so long that asking each
// role costs less than the listing; where the subtrees do not serve, the
// listing alone (structure, names and roles), with what it lacks (extents,
// identifiers, values) asked for every listed element at once, many
// requests in flight. The result is the one the element-by-element walk
// gives for the same tree, under the same limits and order rules.
// Used on the AT-SPI thread only.
#pragma once

#include <dbus/dbus.h>

#include <optional>
#include <string>
#include <vector>

#include "application_contact.h"
#include "element_requests.h"
#include "system_access.h"
#include "tree_walk.h"

namespace atspi {

// Each named as QUORVEL_ATSPI_ROAD names it.
enum class Road {
  kElementByElement,  // "element-by-element"
  kBulk,              // "bulk": the subtrees, else the listing, else element by element
  kListing,           // "listing": the listing alone, or an empty tree
  kSubtrees,          // "subtrees": the subtrees (roles from the listing or asked), or an empty tree
};

// The road for a read of `processId` with these limits: the bulk road when
// it walks some window deep and may list more than a row of elements, unless
// the process's bulk answers lately came too late for a read (a tree too
// large to send within the budget): element by element, a read then gives
// the part of the tree its time allows. QUORVEL_ATSPI_ROAD chooses instead,
// for comparisons and measurements, by the names above. Used on the AT-SPI
// thread only.
Road ChooseRoad(const AccessibilityTreeOptions& options, uint32_t processId);

// The windows of one application (its root element) read in bulk on
// `road` (not kElementByElement), or nothing when neither the subtrees nor the
// listing serve: the application lacks them, or what they tell does not
// agree with `windows` (its root's children, asked directly) or with itself
// (an object that manages its descendants lists none of them). The caller
// then walks element by element with what is left of the budget. Answers
// that do not come before the budget ends give no windows, the walk cut
// short by time.
std::optional<std::vector<AccessibilityWindow>> WalkCachedTree(Contact& contact, DBusConnection* bus,
                                                               const ElementRef& application,
                                                               const std::vector<ElementRef>& windows, Road road,
                                                               TreeWalk& walk);

}  // namespace atspi
