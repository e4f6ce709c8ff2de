#include "application_channel.h"

#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <utility>

#include "atspi_thread.h"
#include "element_requests.h"
#include "peer_address.h"

namespace atspi {
namespace {

// Applications whose sockets are kept open: the few being watched.
constexpr size_t kChannelsKept = 8;

struct ConnectionCloser {
  void operator()(DBusConnection* connection) const {
    // A private connection is closed before its last reference goes.
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
};
using OwnedConnection = std::unique_ptr<DBusConnection, ConnectionCloser>;

struct Channel {
  std::string busName;
  OwnedConnection connection;  // null: the application offers no socket we take
};

// Most recently used first. Touched only on the AT-SPI thread; never freed,
// as the thread may be asked until the process ends.
std::list<Channel>& Channels() {
  static auto* channels = new std::list<Channel>;
  return *channels;
}

bool DirectRequested() {
  const char* direct = std::getenv("QUORVEL_ATSPI_DIRECT");
  return direct == nullptr || std::strcmp(direct, "0") != 0;
}

// The application's socket, connected; null when it tells none we take or
// the connection fails.
OwnedConnection Connect(Contact& contact, DBusConnection* bus, const std::string& busName) {
  DBusMessage* message = dbus_message_new_method_call(busName.c_str(), "/org/a11y/atspi/accessible/root",
                                                      "org.a11y.atspi.Application", "GetApplicationBusAddress");
  PendingReply asked = SendCall(bus, message, message != nullptr, kRequestTimeout);
  DBusMessage* reply = contact.Receive(asked);
  if (reply == nullptr) return nullptr;
  OwnedConnection connection;
  const char* address = nullptr;
  if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
      dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID) &&
      IsLocalSocketAddress(address)) {
    connection.reset(dbus_connection_open_private(address, nullptr));
    // An application that goes away ends its connection, not this process.
    if (connection != nullptr) dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
  }
  dbus_message_unref(reply);
  return connection;
}

}  // namespace

DBusConnection* ApplicationChannel(Contact& contact, DBusConnection* bus, const std::string& busName) {
  if (!DirectRequested()) return bus;
  std::list<Channel>& channels = Channels();
  auto found = channels.begin();
  while (found != channels.end() && found->busName != busName) ++found;
  if (found != channels.end()) {
    channels.splice(channels.begin(), channels, found);
    Channel& channel = channels.front();
    if (channel.connection == nullptr) return bus;
    if (dbus_connection_get_is_connected(channel.connection.get())) return channel.connection.get();
    // Its socket closed while its bus name stayed: ask again next time.
    channels.pop_front();
    return bus;
  }
  OwnedConnection connection = Connect(contact, bus, busName);
  if (contact.Lost()) return bus;
  channels.push_front(Channel{busName, std::move(connection)});
  if (channels.size() > kChannelsKept) channels.pop_back();
  DBusConnection* opened = channels.front().connection.get();
  return opened != nullptr ? opened : bus;
}

}  // namespace atspi
