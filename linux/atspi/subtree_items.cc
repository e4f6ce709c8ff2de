/*
 * Asks an application for an element's subtree in one GetTree call and turns the answer into a
 * flat list of items. AskSubtree appends the match rule and then the property names, and hands the
 * message to SendCall; the reply taken from that request goes to ReadSubtree, which checks its
 * signature and then reads it object by object and property by property. The names asked for are
 * also the keys the reader matches, so the two must change together.
 */
#include "subtree_items.h"

#include <cstring>

namespace atspi {
namespace {

constexpr const char* kCollection = "org.a11y.atspi.Collection";

// The properties asked of every object, by the names the bridge knows them.
constexpr const char* kProperties[] = {"Name", "Description", "ChildCount", "AccessibleId", "component.ScreenExtents"};
// Asked for on top of the others only with values. The character count serves as a sign that the
// object holds text; the number itself is not kept.
constexpr const char* kValueProperties[] = {"text.CharacterCount", "value.CurrentValue"};

// The match rule GetTree expects before the property names; the bridge
// lists the whole subtree whatever it says. Its fields: states and their
// match type, attributes and theirs, roles and theirs, interfaces and
// theirs, and whether to invert; every list empty, every match "all".
bool AppendMatchAll(DBusMessageIter* args) {
  constexpr dbus_int32_t kMatchAll = 1;
  const dbus_bool_t invert = FALSE;
  DBusMessageIter rule;
  DBusMessageIter list;
  bool ok = dbus_message_iter_open_container(args, DBUS_TYPE_STRUCT, nullptr, &rule);
  // Element types of the four lists, in wire order. With an int32 after each and the boolean at
  // the end, the rule's signature comes out as (aiia{ss}iaiiasib).
  const char* const lists[] = {"i", "{ss}", "i", "s"};
  for (const char* signature : lists) {
    // Each list is opened and closed at once, which writes an empty array that still carries its
    // element type. After a failure, ok keeps every later append from running.
    ok = ok && dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, signature, &list) &&
         dbus_message_iter_close_container(&rule, &list) &&
         dbus_message_iter_append_basic(&rule, DBUS_TYPE_INT32, &kMatchAll);
  }
  return ok && dbus_message_iter_append_basic(&rule, DBUS_TYPE_BOOLEAN, &invert) &&
         dbus_message_iter_close_container(args, &rule);
}

// Appends the second argument, an array of strings. False means the message is incomplete and must
// not be sent.
bool AppendProperties(DBusMessageIter* args, bool values) {
  DBusMessageIter names;
  bool ok = dbus_message_iter_open_container(args, DBUS_TYPE_ARRAY, "s", &names);
  for (const char* name : kProperties) ok = ok && dbus_message_iter_append_basic(&names, DBUS_TYPE_STRING, &name);
  if (values) {
    for (const char* name : kValueProperties) ok = ok && dbus_message_iter_append_basic(&names, DBUS_TYPE_STRING, &name);
  }
  return ok && dbus_message_iter_close_container(args, &names);
}

// Expects the iterator on a string or an object path. libdbus returns a pointer into the message,
// so the text is copied here to outlive the reply.
std::string StringAt(DBusMessageIter* iter) {
  const char* text = nullptr;
  dbus_message_iter_get_basic(iter, &text);
  return text == nullptr ? std::string() : std::string(text);
}

// Screen extents as four unsigned numbers: the bridge's integers, as told.
std::optional<AccessibilityFrame> ReadScreenExtents(DBusMessageIter* variant) {
  if (dbus_message_iter_get_arg_type(variant) != DBUS_TYPE_STRUCT) return std::nullopt;
  DBusMessageIter fields;
  dbus_message_iter_recurse(variant, &fields);
  int32_t extents[4] = {};
  for (int32_t& value : extents) {
    const int type = dbus_message_iter_get_arg_type(&fields);
    // Also ends the read when the structure has fewer than four fields, since the type past the
    // last one is neither of these.
    if (type != DBUS_TYPE_UINT32 && type != DBUS_TYPE_INT32) return std::nullopt;
    dbus_uint32_t read = 0;
    dbus_message_iter_get_basic(&fields, &read);
    // Both accepted types are 32 bits wide, and the cast brings back the sign of a negative
    // coordinate: 4294967286 becomes -10, an element starting left of the screen's origin.
    value = static_cast<int32_t>(read);
    dbus_message_iter_next(&fields);
  }
  return FrameFromExtents(extents);
}

// One property of an object; those not known here are passed over.
void ReadProperty(const std::string& key, DBusMessageIter* variant, SubtreeItem& item) {
  // The type is checked before any value is read, because libdbus writes as many bytes as the type
  // on the wire has. A known key with an unexpected type leaves its field at the default.
  const int type = dbus_message_iter_get_arg_type(variant);
  if (type == DBUS_TYPE_STRING) {
    if (key == "Name") item.name = StringAt(variant);
    else if (key == "Description") item.description = StringAt(variant);
    else if (key == "AccessibleId") item.identifier = StringAt(variant);
  } else if (key == "ChildCount" && type == DBUS_TYPE_INT32) {
    dbus_int32_t count = 0;
    dbus_message_iter_get_basic(variant, &count);
    item.childCount = count;
  } else if (key == "component.ScreenExtents") {
    item.frame = ReadScreenExtents(variant);
  } else if (key == "text.CharacterCount") {
    // Told only of an object that holds text.
    item.hasText = true;
  } else if (key == "value.CurrentValue" && type == DBUS_TYPE_DOUBLE) {
    double value = 0;
    dbus_message_iter_get_basic(variant, &value);
    item.currentValue = value;
  }
}

// One ((so)a{sv}) entry.
bool ReadItem(DBusMessageIter* entry, SubtreeItem& item) {
  DBusMessageIter fields;
  dbus_message_iter_recurse(entry, &fields);
  if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_STRUCT) return false;
  DBusMessageIter reference;
  dbus_message_iter_recurse(&fields, &reference);
  // Steps over the bus name, the first half of the reference; only the path is kept.
  dbus_message_iter_next(&reference);
  if (dbus_message_iter_get_arg_type(&reference) != DBUS_TYPE_OBJECT_PATH) return false;
  item.path = StringAt(&reference);
  dbus_message_iter_next(&fields);
  if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_ARRAY) return false;
  DBusMessageIter properties;
  dbus_message_iter_recurse(&fields, &properties);
  // Stops at the end of the array. An object told without properties is still a good item, with
  // its defaults, and of a repeated key the later value wins.
  for (; dbus_message_iter_get_arg_type(&properties) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&properties)) {
    DBusMessageIter property;
    DBusMessageIter variant;
    dbus_message_iter_recurse(&properties, &property);
    if (dbus_message_iter_get_arg_type(&property) != DBUS_TYPE_STRING) return false;
    const std::string key = StringAt(&property);
    dbus_message_iter_next(&property);
    if (dbus_message_iter_get_arg_type(&property) != DBUS_TYPE_VARIANT) return false;
    dbus_message_iter_recurse(&property, &variant);
    ReadProperty(key, &variant, item);
  }
  return true;
}

}  // namespace

PendingReply AskSubtree(DBusConnection* bus, const ElementRef& element, bool values,
                        std::chrono::milliseconds timeout) {
  DBusMessage* message =
      dbus_message_new_method_call(element.busName.c_str(), element.path.c_str(), kCollection, "GetTree");
  // Returned before the iterator is set up, which needs a real message.
  if (message == nullptr) return PendingReply();
  DBusMessageIter args;
  dbus_message_iter_init_append(message, &args);
  // The order of the two appends is the order of the arguments on the wire. If either fails,
  // SendCall is told so and returns an unsent request.
  return SendCall(bus, message, AppendMatchAll(&args) && AppendProperties(&args, values), timeout);
}

// An empty list and no list are different answers: a well-formed reply with no entries gives an
// empty vector, a null or unsuitable one gives nothing.
std::optional<std::vector<SubtreeItem>> ReadSubtree(DBusMessage* reply) {
  std::optional<std::vector<SubtreeItem>> items;
  if (reply == nullptr) return items;
  // An error reply is turned away here. The exact signature also guarantees that there is a first
  // argument and that it is an array, so the iterators below can enter it unchecked.
  if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
      std::strcmp(dbus_message_get_signature(reply), "a((so)a{sv})") == 0) {
    DBusMessageIter iter;
    DBusMessageIter list;
    dbus_message_iter_init(reply, &iter);
    dbus_message_iter_recurse(&iter, &list);
    std::vector<SubtreeItem> read;
    bool whole = true;
    for (; whole && dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&list)) {
      SubtreeItem item;
      // A failed entry is still pushed, but it ends the loop and the whole list is then dropped:
      // with an object missing, child counts would no longer line up with the order.
      whole = ReadItem(&list, item);
      read.push_back(std::move(item));
    }
    if (whole) items = std::move(read);
  }
  // Reached by every reply that is not null, good or bad. The items hold copies, so nothing points
  // into the message any more.
  dbus_message_unref(reply);
  return items;
}

}  // namespace atspi
