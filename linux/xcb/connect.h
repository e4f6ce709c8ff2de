// Connecting to the X server with a deadline. xcb_connect waits for the
// server's setup answer without limit, so a server that accepts connections
// and answers nothing (a stopped X server) would hold the caller for good;
// here the connection is made on a helper thread, and a caller whose
// deadline passes goes on without it (the helper closes the connection
// when it is made at last).
#pragma once

#include <xcb/xcb.h>

#include "replies.h"

namespace quorvel::xcb {

// A connection to the display of DISPLAY and the root window of its
// screen, or null (and no root) when none was made by `deadline`. While
// earlier attempts are still waiting on an unanswering server, a new one
// fails at once instead of adding a thread.
xcb_connection_t* ConnectBefore(Clock::time_point deadline, xcb_window_t* root);

}  // namespace quorvel::xcb
