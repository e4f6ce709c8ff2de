// The tree read over an application's cached listing: the structure, names
// and roles of every object in one request, then what the listing lacks
// (extents, identifiers, values) asked for every listed element at once,
// many requests in flight. The result is the one the element-by-element
// walk gives for the same tree, under the same limits and order rules.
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

enum class Road {
  kElements,      // element by element
  kListingFirst,  // the listing where the application keeps one, else element by element
  kListingOnly,   // the listing, or an empty tree
};

// The road for a read with these limits: the listing when it walks some
// window deep and may list more than a row of elements. QUORVEL_ATSPI_ROAD
// chooses instead, for comparisons and measurements: "element" or "cache"
// (the listing only).
Road ChooseRoad(const AccessibilityTreeOptions& options);

// The windows of one application (its root element) read from its listing,
// or nothing when the application has no listing, or one that does not
// agree with `windows` (its root's children, asked directly) or with itself:
// the caller then walks element by element with what is left of the budget.
// A listing that does not come before the budget ends gives no windows, the
// walk cut short by time.
std::optional<std::vector<AccessibilityWindow>> WalkCachedTree(Contact& contact, DBusConnection* bus,
                                                               const ElementRef& application,
                                                               const std::vector<ElementRef>& windows,
                                                               TreeWalk& walk);

}  // namespace atspi
