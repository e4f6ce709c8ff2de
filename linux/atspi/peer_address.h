// What an application says its own accessibility socket is: only a local
// socket is taken. The address is the application's word, and a D-Bus
// address can also name a program to run (unixexec:) or a host to reach
// (tcp:), which a reader of trees must never do on its say-so.
#pragma once

namespace atspi {

// Whether `address` is one D-Bus address of a Unix socket to connect to
// (unix:path=... or unix:abstract=..., with a guid or not) and nothing else.
bool IsLocalSocketAddress(const char* address);

}  // namespace atspi
