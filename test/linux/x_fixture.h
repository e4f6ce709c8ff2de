// What the X clipboard fixtures share: a connection to DISPLAY's server with
// an input-only window of its own, atoms by name, and the answer to a
// selection request.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace x_fixture {

struct Client {
  xcb_connection_t* connection = nullptr;
  xcb_window_t window = XCB_WINDOW_NONE;
};

// Connects and makes the window; false when there is no server to talk to.
inline bool Connect(Client* client) {
  client->connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(client->connection)) return false;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(client->connection)).data;
  client->window = xcb_generate_id(client->connection);
  xcb_create_window(client->connection, XCB_COPY_FROM_PARENT, client->window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  return true;
}

// The atoms of `names`, in one batch (XCB_ATOM_NONE where the server failed).
inline std::vector<xcb_atom_t> Atoms(xcb_connection_t* connection, const std::vector<std::string>& names) {
  std::vector<xcb_intern_atom_cookie_t> cookies;
  for (const std::string& name : names) cookies.push_back(xcb_intern_atom(connection, 0, name.size(), name.data()));
  std::vector<xcb_atom_t> atoms;
  for (xcb_intern_atom_cookie_t cookie : cookies) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    atoms.push_back(reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE});
    free(reply);
  }
  return atoms;
}

inline xcb_atom_t Atom(xcb_connection_t* connection, const std::string& name) { return Atoms(connection, {name})[0]; }

// Tells the requestor its request was served (the data is in its property)
// or refused.
inline void Notify(xcb_connection_t* connection, const xcb_selection_request_event_t* request, bool served) {
  xcb_selection_notify_event_t notify = {};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request->time;
  notify.requestor = request->requestor;
  notify.selection = request->selection;
  notify.target = request->target;
  notify.property = served ? request->property : xcb_atom_t{XCB_ATOM_NONE};
  xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
  xcb_flush(connection);
}

}  // namespace x_fixture
