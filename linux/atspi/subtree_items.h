// An element's whole subtree in one request (org.a11y.atspi.Collection
// GetTree, which every application bridged from ATK answers: GTK 3,
// Chromium, Firefox): the element and every object below it in pre-order,
// each with the properties asked for: its name, description, child count,
// identifier and screen extents, and with values whether it holds text and
// its current value. With the child counts the order rebuilds the tree; what
// the answer lacks is each object's role. Used on the AT-SPI thread only.
#pragma once

#include <dbus/dbus.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "element_requests.h"
#include "system_access.h"

namespace atspi {

// One object of a subtree, as its application told it.
struct SubtreeItem {
  std::string path;
  int32_t childCount = -1;  // -1 when not told
  std::string name;
  std::string description;
  std::string identifier;
  std::optional<AccessibilityFrame> frame;  // absent without extents, or with a hidden widget's placeholder
  bool hasText = false;                     // only asked with values
  std::optional<double> currentValue;       // only asked with values
};

// Sends GetTree for `element`, waiting for it at most `timeout`.
PendingReply AskSubtree(DBusConnection* bus, const ElementRef& element, bool values,
                        std::chrono::milliseconds timeout);

// The objects of a GetTree reply (owned, freed here), `element` first, or
// nothing when the reply is not such a list (an error, an application whose
// bridge lacks the method).
std::optional<std::vector<SubtreeItem>> ReadSubtree(DBusMessage* reply);

}  // namespace atspi
