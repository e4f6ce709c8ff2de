/*
 * Turns the reply to one GetItems request into plain C++ data, either full records or a bare
 * path-to-role map. Both readers enter the reply through the same signature test, then step a
 * D-Bus iterator through each object's fields in wire order, so the helpers must be called in
 * exactly that order. A helper checks the type under the iterator before reading and moves on only
 * after a match. Each reader consumes the reply it is given, and what it returns holds copies that
 * outlive the message.
 */
#include "cache_items.h"

#include <cstring>

namespace atspi {
namespace {

constexpr const char* kCachePath = "/org/a11y/atspi/cache";
constexpr const char* kCache = "org.a11y.atspi.Cache";

// The iterator must already stand on a string or object path, which callers check first. The text
// belongs to the message, hence the copy.
std::string StringAt(DBusMessageIter* iter) {
  const char* text = nullptr;
  dbus_message_iter_get_basic(iter, &text);
  return text == nullptr ? std::string() : std::string(text);
}

// The object path of a (so) reference; the iterator moves past it.
bool ReadReference(DBusMessageIter* iter, std::string& path) {
  // On any mismatch the outer iterator stays where it was, since only the inner one has moved.
  if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_STRUCT) return false;
  DBusMessageIter fields;
  dbus_message_iter_recurse(iter, &fields);
  if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_STRING) return false;
  dbus_message_iter_next(&fields);
  if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_OBJECT_PATH) return false;
  path = StringAt(&fields);
  dbus_message_iter_next(iter);
  return true;
}

bool ReadInt32(DBusMessageIter* iter, int32_t& value) {
  if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_INT32) return false;
  dbus_int32_t read = 0;
  dbus_message_iter_get_basic(iter, &read);
  value = read;
  dbus_message_iter_next(iter);
  return true;
}

bool ReadString(DBusMessageIter* iter, std::string& text) {
  if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_STRING) return false;
  text = StringAt(iter);
  dbus_message_iter_next(iter);
  return true;
}

// One object: reference, application, parent, then either index and child
// count or the children's references, then interfaces, name, role,
// description and states.
bool ReadItem(DBusMessageIter* item, CachedItem& read) {
  std::string application;
  // The application reference is read only to get past it.
  if (!ReadReference(item, read.path) || !ReadReference(item, application) || !ReadReference(item, read.parentPath)) {
    return false;
  }
  // The type of the fourth field tells the layouts apart: 2 then 5 gives index 2 and childCount 5,
  // while an array of three references gives childCount 3 and leaves index at -1.
  if (dbus_message_iter_get_arg_type(item) == DBUS_TYPE_INT32) {
    if (!ReadInt32(item, read.index) || !ReadInt32(item, read.childCount)) return false;
  } else if (dbus_message_iter_get_arg_type(item) == DBUS_TYPE_ARRAY &&
             dbus_message_iter_get_element_type(item) == DBUS_TYPE_STRUCT) {
    DBusMessageIter children;
    dbus_message_iter_recurse(item, &children);
    // An empty array ends the loop at once, leaving childCount 0 with childPathsTold set, which
    // differs from the untold -1.
    while (dbus_message_iter_get_arg_type(&children) == DBUS_TYPE_STRUCT) {
      std::string path;
      if (!ReadReference(&children, path)) return false;
      read.childPaths.push_back(std::move(path));
    }
    read.childPathsTold = true;
    read.childCount = static_cast<int32_t>(read.childPaths.size());
    dbus_message_iter_next(item);
  } else {
    return false;
  }
  if (dbus_message_iter_get_arg_type(item) != DBUS_TYPE_ARRAY) return false;  // interfaces
  dbus_message_iter_next(item);
  if (!ReadString(item, read.name)) return false;
  if (dbus_message_iter_get_arg_type(item) != DBUS_TYPE_UINT32) return false;
  dbus_message_iter_get_basic(item, &read.role);
  dbus_message_iter_next(item);
  // The states that follow are left unread; the caller steps to the next object on its own
  // iterator.
  return ReadString(item, read.description);
}

// Whether a reply is a listing, with its list entered.
bool EnterListing(DBusMessage* reply, DBusMessageIter& list) {
  // An error reply or an empty body stops here, so the recursion below always enters an array of
  // structs. Only the first two characters are compared because the layouts differ later in the
  // signature.
  if (reply == nullptr || dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN ||
      std::strncmp(dbus_message_get_signature(reply), "a(", 2) != 0) {
    return false;
  }
  DBusMessageIter iter;
  dbus_message_iter_init(reply, &iter);
  dbus_message_iter_recurse(&iter, &list);
  return true;
}

// Moves past one field of the given type; false when the field is another.
bool Skip(DBusMessageIter* iter, int type) {
  if (dbus_message_iter_get_arg_type(iter) != type) return false;
  dbus_message_iter_next(iter);
  return true;
}

// The path and role of one object, passing over its application, parent,
// place (index and child count, or its children's references), interfaces
// and name.
bool ReadRoleOf(DBusMessageIter* item, std::string& path, uint32_t& role) {
  if (!ReadReference(item, path) || !Skip(item, DBUS_TYPE_STRUCT) || !Skip(item, DBUS_TYPE_STRUCT)) return false;
  // A failed Skip does not move, so the array test looks at the same field the integer test
  // refused.
  const bool placed = Skip(item, DBUS_TYPE_INT32) ? Skip(item, DBUS_TYPE_INT32) : Skip(item, DBUS_TYPE_ARRAY);
  if (!placed || !Skip(item, DBUS_TYPE_ARRAY) || !Skip(item, DBUS_TYPE_STRING)) return false;
  if (dbus_message_iter_get_arg_type(item) != DBUS_TYPE_UINT32) return false;
  dbus_message_iter_get_basic(item, &role);
  return true;
}

}  // namespace

std::unordered_map<std::string, uint32_t> ReadCachedRoles(DBusMessage* reply) {
  std::unordered_map<std::string, uint32_t> roles;
  DBusMessageIter list;
  if (EnterListing(reply, list)) {
    for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&list)) {
      DBusMessageIter item;
      dbus_message_iter_recurse(&list, &item);
      std::string path;
      uint32_t role = 0;
      // An unreadable object is merely passed over: KnowRoles then leaves its role unknown, and it
      // can be asked for singly. For a repeated path the first role stays.
      if (ReadRoleOf(&item, path, role)) roles.emplace(std::move(path), role);
    }
  }
  if (reply != nullptr) dbus_message_unref(reply);
  return roles;
}

PendingReply AskCachedItems(DBusConnection* bus, const std::string& busName, std::chrono::milliseconds timeout) {
  return SendCall(bus, dbus_message_new_method_call(busName.c_str(), kCachePath, kCache, "GetItems"), true, timeout);
}

std::optional<std::vector<CachedItem>> ReadCachedItems(DBusMessage* reply) {
  std::optional<std::vector<CachedItem>> items;
  if (reply == nullptr) return items;
  DBusMessageIter list;
  if (EnterListing(reply, list)) {
    std::vector<CachedItem> read;
    bool whole = true;
    for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&list)) {
      DBusMessageIter item;
      dbus_message_iter_recurse(&list, &item);
      CachedItem cached;
      if (!ReadItem(&item, cached)) {
        // One unreadable object discards the whole list, as a gap would leave children missing
        // from the tree built on it.
        whole = false;
        break;
      }
      read.push_back(std::move(cached));
    }
    // An empty listing still yields an engaged, empty vector, distinct from no listing.
    if (whole) items = std::move(read);
  }
  dbus_message_unref(reply);
  return items;
}

}  // namespace atspi
