// The accessibility bus, found as AT-SPI clients find it: AT_SPI_BUS_ADDRESS
// when set, else the display's root window property AT_SPI_BUS (outside a
// Wayland session), else the address the session bus's launcher gives
// (org.a11y.Bus.GetAddress). Reachable means that bus answers our hello.
// Private connections only, never the shared session connection, and never
// a bus launched on demand. The switch (org.a11y.Status) is the launcher's,
// asked only while the launcher runs.
#include <dbus/dbus.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "accessibility_bus.h"
#if defined(QP_READS_X_ROOT_PROPERTIES)
#include "x11/client_windows.h"
#endif

namespace {

constexpr int kCallTimeoutMillis = 250;

const char* NonEmptyEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// A private connection to the bus at `address` that has said hello, or null.
DBusConnection* OpenBus(const char* address) {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* connection = dbus_connection_open_private(address, &error);
  dbus_error_free(&error);
  if (connection == nullptr) return nullptr;
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  DBusMessage* hello = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
  DBusMessage* reply = hello == nullptr ? nullptr
                                        : dbus_connection_send_with_reply_and_block(connection, hello,
                                                                                    kCallTimeoutMillis, &error);
  dbus_error_free(&error);
  if (hello != nullptr) dbus_message_unref(hello);
  if (reply == nullptr) {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return nullptr;
  }
  dbus_message_unref(reply);
  return connection;
}

void CloseBus(DBusConnection* connection) {
  dbus_connection_close(connection);
  dbus_connection_unref(connection);
}

// A private connection to the session bus, or null.
DBusConnection* OpenSessionBus() {
  const char* sessionAddress = NonEmptyEnvironment("DBUS_SESSION_BUS_ADDRESS");
  return sessionAddress == nullptr ? nullptr : OpenBus(sessionAddress);
}

// Whether `name` has an owner on the bus now.
bool NameOwned(DBusConnection* session, const char* name) {
  DBusMessage* call =
      dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "NameHasOwner");
  if (call == nullptr) return false;
  dbus_bool_t owned = FALSE;
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = nullptr;
  if (dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
    reply = dbus_connection_send_with_reply_and_block(session, call, kCallTimeoutMillis, &error);
  }
  if (reply == nullptr || !dbus_message_get_args(reply, &error, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID)) {
    owned = FALSE;
  }
  dbus_error_free(&error);
  if (reply != nullptr) dbus_message_unref(reply);
  dbus_message_unref(call);
  return owned == TRUE;
}

// Whether the launcher holds its name on the session bus: asked first, so
// that reading or setting its switch never has the bus start one.
bool LauncherRuns(DBusConnection* session) { return NameOwned(session, "org.a11y.Bus"); }

// Whether the bus would start `name` on demand.
bool NameActivatable(DBusConnection* session, const char* name) {
  DBusMessage* call =
      dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "ListActivatableNames");
  if (call == nullptr) return false;
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(session, call, kCallTimeoutMillis, &error);
  dbus_error_free(&error);
  dbus_message_unref(call);
  if (reply == nullptr) return false;
  bool found = false;
  DBusMessageIter iter;
  DBusMessageIter names;
  if (dbus_message_iter_init(reply, &iter) && dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_ARRAY) {
    dbus_message_iter_recurse(&iter, &names);
    for (; !found && dbus_message_iter_get_arg_type(&names) == DBUS_TYPE_STRING; dbus_message_iter_next(&names)) {
      const char* listed = nullptr;
      dbus_message_iter_get_basic(&names, &listed);
      found = listed != nullptr && std::string(listed) == name;
    }
  }
  dbus_message_unref(reply);
  return found;
}

// One Boolean property of org.a11y.Status; no answer as -1.
int ReadStatusProperty(DBusConnection* session, const char* property) {
  DBusMessage* call =
      dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get");
  if (call == nullptr) return -1;
  const char* interface = "org.a11y.Status";
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = nullptr;
  if (dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID)) {
    reply = dbus_connection_send_with_reply_and_block(session, call, kCallTimeoutMillis, &error);
  }
  int value = -1;
  DBusMessageIter iter;
  DBusMessageIter variant;
  if (reply != nullptr && dbus_message_iter_init(reply, &iter) &&
      dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_VARIANT) {
    dbus_message_iter_recurse(&iter, &variant);
    if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_BOOLEAN) {
      dbus_bool_t flag = FALSE;
      dbus_message_iter_get_basic(&variant, &flag);
      value = flag == TRUE ? 1 : 0;
    }
  }
  dbus_error_free(&error);
  if (reply != nullptr) dbus_message_unref(reply);
  dbus_message_unref(call);
  return value;
}

// Sets org.a11y.Status IsEnabled to true; whether the launcher accepted it.
bool EnableStatusProperty(DBusConnection* session) {
  DBusMessage* call =
      dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set");
  if (call == nullptr) return false;
  const char* interface = "org.a11y.Status";
  const char* property = "IsEnabled";
  dbus_bool_t on = TRUE;
  DBusMessageIter iter;
  DBusMessageIter variant;
  dbus_message_iter_init_append(call, &iter);
  bool built = dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &interface) &&
               dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &property) &&
               dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &variant);
  if (built) {
    built = dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &on);
    built = dbus_message_iter_close_container(&iter, &variant) && built;
  }
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply =
      built ? dbus_connection_send_with_reply_and_block(session, call, kCallTimeoutMillis, &error) : nullptr;
  dbus_error_free(&error);
  const bool accepted = reply != nullptr;
  if (reply != nullptr) dbus_message_unref(reply);
  dbus_message_unref(call);
  return accepted;
}

// The accessibility bus's address from the session bus; empty when none.
std::string AddressFromSessionBus() {
  DBusConnection* session = OpenSessionBus();
  if (session == nullptr) return {};
  std::string address;
  DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply =
      call == nullptr ? nullptr : dbus_connection_send_with_reply_and_block(session, call, kCallTimeoutMillis, &error);
  const char* text = nullptr;
  if (reply != nullptr && dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) &&
      text != nullptr) {
    address = text;
  }
  dbus_error_free(&error);
  if (reply != nullptr) dbus_message_unref(reply);
  if (call != nullptr) dbus_message_unref(call);
  CloseBus(session);
  return address;
}

// The bus's address as libatspi finds it: its own variable, then the X
// display's root window (AT_SPI_BUS, which the launcher sets, outside a
// Wayland session), then the launcher on the session bus.
std::string AccessibilityBusAddress() {
  if (const char* named = NonEmptyEnvironment("AT_SPI_BUS_ADDRESS")) return named;
#if defined(QP_READS_X_ROOT_PROPERTIES)
  if (NonEmptyEnvironment("DISPLAY") != nullptr && NonEmptyEnvironment("WAYLAND_DISPLAY") == nullptr) {
    if (std::optional<std::string> onDisplay = x11::RootTextProperty("AT_SPI_BUS")) {
      if (!onDisplay->empty()) return *onDisplay;
    }
  }
#endif
  return AddressFromSessionBus();
}

}  // namespace

bool AccessibilityBusReachable() {
  const std::string address = AccessibilityBusAddress();
  if (address.empty()) return false;
  DBusConnection* bus = OpenBus(address.c_str());
  if (bus == nullptr) return false;
  CloseBus(bus);
  return true;
}

AccessibilitySwitch ReadAccessibilitySwitch() {
  DBusConnection* session = OpenSessionBus();
  if (session == nullptr) return AccessibilitySwitch::kUnknown;
  AccessibilitySwitch state = AccessibilitySwitch::kUnknown;
  if (LauncherRuns(session)) {
    const int enabled = ReadStatusProperty(session, "IsEnabled");
    const int screenReader = enabled == 1 ? 1 : ReadStatusProperty(session, "ScreenReaderEnabled");
    if (enabled == 1 || screenReader == 1) {
      state = AccessibilitySwitch::kOn;
    } else if (enabled == 0 || screenReader == 0) {
      state = AccessibilitySwitch::kOff;
    }
  }
  CloseBus(session);
  return state;
}

bool SwitchAccessibilityOn() {
  DBusConnection* session = OpenSessionBus();
  if (session == nullptr) return false;
  const bool accepted = LauncherRuns(session) && EnableStatusProperty(session);
  CloseBus(session);
  return accepted;
}

bool SessionServiceAvailable(const char* name) {
  DBusConnection* session = OpenSessionBus();
  if (session == nullptr) return false;
  const bool available = NameOwned(session, name) || NameActivatable(session, name);
  CloseBus(session);
  return available;
}
