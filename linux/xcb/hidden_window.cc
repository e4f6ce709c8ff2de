/*
 * Queues the creation and returns the id at once, without flushing or checking; a server error
 * arrives later among the connection's events.
 */
#include "hidden_window.h"

namespace quorvel::xcb {

xcb_window_t CreateHiddenWindow(xcb_connection_t* connection, xcb_window_t root, uint32_t eventMask) {
  const xcb_window_t window = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &eventMask);
  return window;
}

}  // namespace quorvel::xcb
