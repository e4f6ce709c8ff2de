// Replies of the X server, waited for with a deadline. A server that
// accepts requests and answers nothing (a stopped X server) costs the time
// left, never a hang; a connection that gave up on a reply is not to be
// used again, since the late answer would meet the next request.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace quorvel::xcb {

using Clock = std::chrono::steady_clock;

struct FreeDeleter {
  void operator()(void* pointer) const { free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The reply to request `sequence` (malloc'd, for the caller to free), or
// null on an error reply, a broken connection or the deadline. Flushes
// first.
void* WaitForReply(xcb_connection_t* connection, unsigned int sequence, Clock::time_point deadline);

// The same, typed: `Get<xcb_get_property_reply_t>(c, xcb_get_property(...), deadline)`.
template <typename T, typename Cookie>
Reply<T> Get(xcb_connection_t* connection, Cookie cookie, Clock::time_point deadline) {
  return Reply<T>(static_cast<T*>(WaitForReply(connection, cookie.sequence, deadline)));
}

// A round trip: every answer to the requests sent before it has arrived
// when it returns true.
bool RoundTrip(xcb_connection_t* connection, Clock::time_point deadline);

// Waits until the connection has something to read or the deadline; false
// on the deadline or a broken connection.
bool WaitReadable(xcb_connection_t* connection, Clock::time_point deadline);

}  // namespace quorvel::xcb
