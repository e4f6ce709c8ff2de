// Which addresses an application may name as its own accessibility socket.
#include <gtest/gtest.h>

#include "peer_address.h"

namespace {

TEST(PeerAddress, OnlyOneLocalSocketIsTaken) {
  const struct {
    const char* address;
    bool taken;
  } cases[] = {
      {"unix:path=/run/user/1000/at-spi2-socket-507", true},
      {"unix:path=/tmp/at-spi2-Z3X/socket,guid=5db996f6df597980a3c7155d6b234de4", true},
      {"unix:abstract=/tmp/dbus-abc", true},
      // A program to run, a host to reach, a bus to start, a place to listen.
      {"unixexec:path=/bin/sh,argv1=-c,argv2=touch%20/tmp/owned", false},
      {"tcp:host=example.com,port=1234", false},
      {"nonce-tcp:host=localhost,port=1234,noncefile=/tmp/n", false},
      {"autolaunch:", false},
      {"launchd:env=DBUS_LAUNCHD_SESSION_BUS_SOCKET", false},
      {"unix:tmpdir=/tmp", false},
      {"unix:dir=/tmp", false},
      {"unix:runtime=yes", false},
      // Two entries: the second would be tried when the first fails.
      {"unix:path=/tmp/a;unixexec:path=/bin/sh", false},
      {"unix:path=/tmp/a,abstract=/tmp/b", false},
      {"unix:path=relative/socket", false},
      {"unix:", false},
      {"", false},
      {"not an address", false},
      {"unix:path=/tmp/a%zz", false},
  };
  for (const auto& c : cases) EXPECT_EQ(atspi::IsLocalSocketAddress(c.address), c.taken) << c.address;
  EXPECT_FALSE(atspi::IsLocalSocketAddress(nullptr));
}

}  // namespace
