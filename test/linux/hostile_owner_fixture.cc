// A hostile owner of the X clipboard for the JavaScript tests. It takes the
// CLIPBOARD selection, prints "ready", and answers as told by its argument:
//
//   targets N    TARGETS lists N distinct atoms (made for it), each format
//                answered "x"
//   wrong        each format of its TARGETS answered with the kind of data
//                its name says (wrong/integer16: INTEGER in 16-bit units,
//                wrong/integer8, wrong/atom32, wrong/string32; right/text:
//                the bytes "fine" as right/text)
//   incr-stall   every format announced by INCR with a size of 4 GiB - 1,
//                and no chunk ever sent
//   incr-hint    every format announced by INCR with a size of 1 GiB, then
//                sent as the bytes "small" in one chunk
//
// It runs until killed.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "x_fixture.h"

namespace {

xcb_connection_t* connection;
xcb_window_t window;

std::vector<xcb_atom_t> Atoms(const std::vector<std::string>& names) { return x_fixture::Atoms(connection, names); }

xcb_atom_t Atom(const std::string& name) { return x_fixture::Atom(connection, name); }

void Notify(const xcb_selection_request_event_t* request, bool served) { x_fixture::Notify(connection, request, served); }

void Put(const xcb_selection_request_event_t* request, xcb_atom_t type, uint8_t format, const void* data,
         uint32_t units) {
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, request->property, type, format, units,
                      data);
}

// An INCR transfer under way: the chunk to send at the next deletion.
struct Pending {
  xcb_window_t requestor = XCB_WINDOW_NONE;
  xcb_atom_t property = XCB_ATOM_NONE;
  xcb_atom_t type = XCB_ATOM_NONE;
  int step = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hostile_owner_fixture targets N | wrong | incr-stall | incr-hint\n");
    return 2;
  }
  const std::string mode = argv[1];
  x_fixture::Client client;
  if (!x_fixture::Connect(&client)) return 1;
  connection = client.connection;
  window = client.window;
  const xcb_atom_t clipboard = Atom("CLIPBOARD");
  const xcb_atom_t targets = Atom("TARGETS");
  const xcb_atom_t incr = Atom("INCR");

  std::vector<xcb_atom_t> listed;
  if (mode == "targets") {
    const int count = argc > 2 ? std::atoi(argv[2]) : 0;
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("hostile/" + std::to_string(i));
    listed = Atoms(names);
  } else if (mode == "wrong") {
    listed = Atoms({"wrong/integer16", "wrong/integer8", "wrong/atom32", "wrong/string32", "right/text"});
  } else {
    listed = Atoms({"incr/format"});
  }

  xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr);
  if (owner == nullptr || owner->owner != window) return 1;
  free(owner);
  std::printf("ready\n");
  std::fflush(stdout);

  Pending pending;
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_SELECTION_REQUEST) {
      const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
      if (request->target == targets) {
        std::vector<xcb_atom_t> list = {targets};
        list.insert(list.end(), listed.begin(), listed.end());
        Put(request, XCB_ATOM_ATOM, 32, list.data(), list.size());
        Notify(request, true);
      } else if (mode == "targets") {
        Put(request, request->target, 8, "x", 1);
        Notify(request, true);
      } else if (mode == "wrong") {
        const uint32_t words[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        if (request->target == listed[0]) Put(request, XCB_ATOM_INTEGER, 16, words, 18);
        if (request->target == listed[1]) Put(request, XCB_ATOM_INTEGER, 8, words, 36);
        if (request->target == listed[2]) Put(request, XCB_ATOM_ATOM, 32, words, 9);
        if (request->target == listed[3]) Put(request, XCB_ATOM_STRING, 32, words, 9);
        if (request->target == listed[4]) Put(request, listed[4], 8, "fine", 4);
        Notify(request, true);
      } else {
        const uint32_t size = mode == "incr-stall" ? 0xffffffffu : 0x40000000u;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection, request->requestor, XCB_CW_EVENT_MASK, &mask);
        Put(request, incr, 32, &size, 1);
        pending = {request->requestor, request->property, request->target, 0};
        Notify(request, true);
      }
    } else if (type == XCB_PROPERTY_NOTIFY && mode == "incr-hint") {
      const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (notify->window == pending.requestor && notify->atom == pending.property &&
          notify->state == XCB_PROPERTY_DELETE && pending.step < 2) {
        const char* chunk = pending.step == 0 ? "small" : "";
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, pending.requestor, pending.property, pending.type, 8,
                            std::strlen(chunk), chunk);
        xcb_flush(connection);
        ++pending.step;
      }
    }
    free(event);
  }
  return 0;
}
