// libdbus for duskgate, loaded when it runs rather than linked: a machine
// without it then gets duskgate's own documented status and a line saying
// what is missing, not the loader's exit 127 before main.
#pragma once

#include <dbus/dbus.h>

namespace duskgate {

// The libdbus functions duskgate calls, resolved from the system's library.
struct DBusLibrary {
  DBusConnection* (*bus_get_private)(DBusBusType, DBusError*);
  void (*connection_set_exit_on_disconnect)(DBusConnection*, dbus_bool_t);
  void (*connection_close)(DBusConnection*);
  void (*connection_unref)(DBusConnection*);
  DBusMessage* (*connection_send_with_reply_and_block)(DBusConnection*, DBusMessage*, int, DBusError*);
  DBusMessage* (*message_new_method_call)(const char*, const char*, const char*, const char*);
  dbus_bool_t (*message_append_args)(DBusMessage*, int, ...);
  void (*message_unref)(DBusMessage*);
  void (*error_init)(DBusError*);
  void (*error_free)(DBusError*);
  dbus_bool_t (*error_has_name)(const DBusError*, const char*);
};

// The library's file name, as its package installs it.
constexpr const char* kDBusLibraryName = "libdbus-1.so.3";

// The functions, or null when the library or one of them cannot be loaded
// (then `why` says what the loader said). Loaded once; never unloaded.
const DBusLibrary* LoadDBusLibrary(const char** why);

}  // namespace duskgate
