// An application's own list of every accessible object it holds
// (org.a11y.atspi.Cache GetItems): one request for the structure, names and
// roles of a whole application, where walking it element by element costs a
// round trip per level. Used on the AT-SPI thread only.
#pragma once

#include <dbus/dbus.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "element_requests.h"

namespace atspi {

// One object of the list. Bridges answer one of two layouts: newer ones
// give each object's place under its parent (index and child count), older
// ones its children's paths; the reader keeps what the layout has.
struct CachedItem {
  std::string path;
  std::string parentPath;
  int32_t index = -1;       // place among the parent's children; -1 when not told
  int32_t childCount = -1;  // -1 when not told
  std::vector<std::string> childPaths;  // only in the older layout
  bool childPathsTold = false;
  std::string name;
  std::string description;
  uint32_t role = 0;
};

// Sends GetItems to the application, waiting for it at most `timeout`.
PendingReply AskCachedItems(DBusConnection* bus, const std::string& busName, std::chrono::milliseconds timeout);

// The objects of a GetItems reply (owned, freed here), or nothing when the
// reply is not such a list (an error, an application without the cache, a
// layout not known here).
std::optional<std::vector<CachedItem>> ReadCachedItems(DBusMessage* reply);

// Only each object's role, by path, from a GetItems reply (owned, freed
// here): what a read of the windows' subtrees lacks. Empty when the reply is
// not such a list.
std::unordered_map<std::string, uint32_t> ReadCachedRoles(DBusMessage* reply);

}  // namespace atspi
