// A window of our own that nobody sees: input-only, off the screen, one
// pixel. Selection transfers need one to name as requestor or owner.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace quorvel::xcb {

// Creates it as a child of `root`, receiving the events of `eventMask`.
xcb_window_t CreateHiddenWindow(xcb_connection_t* connection, xcb_window_t root, uint32_t eventMask);

}  // namespace quorvel::xcb
