#include "peer_address.h"

#include <dbus/dbus.h>

#include <cstring>
#include <initializer_list>

namespace atspi {

bool IsLocalSocketAddress(const char* address) {
  if (address == nullptr || address[0] == '\0') return false;
  DBusAddressEntry** entries = nullptr;
  int count = 0;
  if (!dbus_parse_address(address, &entries, &count, nullptr)) return false;
  bool local = count == 1 && std::strcmp(dbus_address_entry_get_method(entries[0]), "unix") == 0;
  if (local) {
    // Exactly one of path and abstract; a guid may come with it. The keys a
    // server listens on (dir, tmpdir, runtime) connect nowhere.
    const char* path = dbus_address_entry_get_value(entries[0], "path");
    const char* abstract = dbus_address_entry_get_value(entries[0], "abstract");
    local = (path != nullptr) != (abstract != nullptr) && (path == nullptr || path[0] == '/');
    for (const char* listening : {"dir", "tmpdir", "runtime"}) {
      if (dbus_address_entry_get_value(entries[0], listening) != nullptr) local = false;
    }
  }
  dbus_address_entries_free(entries);
  return local;
}

}  // namespace atspi
