// The accessibility bus, found as AT-SPI clients find it: AT_SPI_BUS_ADDRESS
// when set, else the address the session bus's launcher gives
// (org.a11y.Bus.GetAddress). Reachable means that bus answers our hello.
// Private connections only, never the shared session connection, and never
// a bus launched on demand.
#include <dbus/dbus.h>

#include <cstdlib>
#include <string>

#include "accessibility_bus.h"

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

// The accessibility bus's address from the session bus; empty when none.
std::string AddressFromSessionBus() {
  const char* sessionAddress = NonEmptyEnvironment("DBUS_SESSION_BUS_ADDRESS");
  if (sessionAddress == nullptr) return {};
  DBusConnection* session = OpenBus(sessionAddress);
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

}  // namespace

bool AccessibilityBusReachable() {
  const char* named = NonEmptyEnvironment("AT_SPI_BUS_ADDRESS");
  const std::string address = named != nullptr ? std::string(named) : AddressFromSessionBus();
  if (address.empty()) return false;
  DBusConnection* bus = OpenBus(address.c_str());
  if (bus == nullptr) return false;
  CloseBus(bus);
  return true;
}
