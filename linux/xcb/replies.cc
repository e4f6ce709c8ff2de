#include "replies.h"

#include <errno.h>
#include <poll.h>
#include <xcb/xcbext.h>

namespace quorvel::xcb {

bool WaitReadable(xcb_connection_t* connection, Clock::time_point deadline) {
  for (;;) {
    if (xcb_connection_has_error(connection)) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd = {xcb_get_file_descriptor(connection), POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(left));
    if (ready > 0) return xcb_connection_has_error(connection) == 0;
    // A signal for the host (a child program that ended, most often) only
    // interrupted the wait: wait on for the time left.
    if (ready < 0 && errno == EINTR) continue;
    return false;
  }
}

void* WaitForReply(xcb_connection_t* connection, unsigned int sequence, Clock::time_point deadline) {
  if (xcb_flush(connection) <= 0) return nullptr;
  for (;;) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    // Reads what has arrived without blocking; 1 once the answer is in.
    if (xcb_poll_for_reply(connection, sequence, &reply, &error) != 0) {
      free(error);
      return reply;
    }
    if (!WaitReadable(connection, deadline)) {
      xcb_discard_reply(connection, sequence);
      return nullptr;
    }
  }
}

bool RoundTrip(xcb_connection_t* connection, Clock::time_point deadline) {
  return Get<xcb_get_input_focus_reply_t>(connection, xcb_get_input_focus(connection), deadline) != nullptr;
}

}  // namespace quorvel::xcb
