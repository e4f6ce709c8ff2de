// The application's own accessibility socket. Every application bridged
// from ATK (GTK, Chromium, Firefox) serves its objects on a socket of its
// own as well as through the accessibility bus, and tells its address
// (org.a11y.atspi.Application.GetApplicationBusAddress). Requests sent there
// skip the bus daemon, which otherwise receives and sends on every message:
// large replies, and rows of small requests, arrive sooner.
// Used on the AT-SPI thread only.
#pragma once

#include <dbus/dbus.h>

#include <string>

#include "application_contact.h"

namespace atspi {

// The connection to send `busName`'s requests on: its own socket, kept for
// the next reads, or `bus` where it offers none (or not a local socket),
// cannot be reached, or QUORVEL_ATSPI_DIRECT=0 says to use the bus. A
// request to learn the socket that is not answered counts as the
// application's own silence.
DBusConnection* ApplicationChannel(Contact& contact, DBusConnection* bus, const std::string& busName);

}  // namespace atspi
