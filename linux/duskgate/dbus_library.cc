/*
 * Opens libdbus at run time and fills one static table of function pointers, which the caller
 * receives only when every lookup has succeeded.
 */
#include "dbus_library.h"

#include <dlfcn.h>

namespace duskgate {
namespace {

// Resolves one function into `slot`; false when the library lacks it.
template <typename Function>
bool Resolve(void* library, const char* name, Function& slot) {
  // The cast takes its type from the slot, so nothing checks a DBusLibrary field's signature
  // against the function libdbus really exports.
  slot = reinterpret_cast<Function>(dlsym(library, name));
  return slot != nullptr;
}

}  // namespace

const DBusLibrary* LoadDBusLibrary(const char** why) {
  static DBusLibrary functions;
  // RTLD_NOW binds the library's undefined functions here, so one that cannot be bound fails this
  // call, not a later D-Bus call.
  void* library = dlopen(kDBusLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    *why = dlerror();
    return nullptr;
  }
  // The chain stops at the first missing name, so the dlerror text below is about that one.
  const bool resolved =
      Resolve(library, "dbus_bus_get_private", functions.bus_get_private) &&
      Resolve(library, "dbus_connection_set_exit_on_disconnect", functions.connection_set_exit_on_disconnect) &&
      Resolve(library, "dbus_connection_close", functions.connection_close) &&
      Resolve(library, "dbus_connection_unref", functions.connection_unref) &&
      Resolve(library, "dbus_connection_send_with_reply_and_block", functions.connection_send_with_reply_and_block) &&
      Resolve(library, "dbus_message_new_method_call", functions.message_new_method_call) &&
      Resolve(library, "dbus_message_append_args", functions.message_append_args) &&
      Resolve(library, "dbus_message_unref", functions.message_unref) &&
      Resolve(library, "dbus_error_init", functions.error_init) &&
      Resolve(library, "dbus_error_free", functions.error_free) &&
      Resolve(library, "dbus_error_has_name", functions.error_has_name);
  if (!resolved) {
    *why = dlerror();
    return nullptr;
  }
  return &functions;
}

}  // namespace duskgate
