// A small clipboard manager for the JavaScript tests: owns
// CLIPBOARD_MANAGER, and when an application about to exit asks it to save
// the clipboard (SAVE_TARGETS), copies every format of the clipboard's owner
// (each in one property: tests keep them small), answers, and then owns the
// clipboard itself, serving the copies. Prints "ready" once it runs and
// "saved N" after each save.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "x_fixture.h"

namespace {

// Runs as a single-threaded X client whose event loop in main hands each selection request to
// Save, Serve or a refusal. Save reads the current owner's formats through Fetch, which waits on
// the same connection in a loop of its own, and fills the map that Serve later answers from. The
// connection, window and atoms are globals that main must set before the loop starts.
xcb_connection_t* connection;
xcb_window_t window;

const xcb_atom_t kNone = XCB_ATOM_NONE;
xcb_atom_t clipboard, manager, saveTargets, targets, timestamp, multiple, property;
std::map<xcb_atom_t, std::string> saved;

// Converts the clipboard to `target` into our property; false when refused.
bool Fetch(xcb_atom_t target, std::string* bytes) {
  // Requests wait in xcb's buffer, so without the flush the loop below could block on an answer to
  // a question never sent.
  xcb_convert_selection(connection, window, clipboard, target, property, XCB_CURRENT_TIME);
  xcb_flush(connection);
  for (;;) {
    xcb_generic_event_t* event = xcb_wait_for_event(connection);
    if (event == nullptr) return false;
    // The top bit marks events sent by another client, as selection answers are: 31 arrives as
    // 159, and the mask brings it back to 31.
    const bool notify = (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
    const xcb_atom_t answered = notify ? reinterpret_cast<xcb_selection_notify_event_t*>(event)->property : kNone;
    free(event);
    if (!notify) continue;
    if (answered == XCB_ATOM_NONE) return false;
    // The 1 deletes the property once it is read, leaving it clear for the next conversion. The
    // length is in 4-byte units, hence the division, which keeps the byte count within 32 bits.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
        nullptr);
    if (reply == nullptr) return false;
    bytes->assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    free(reply);
    return true;
  }
}

void Save() {
  saved.clear();
  std::string list;
  if (!Fetch(targets, &list)) return;
  // TARGETS holds 4-byte atoms, so 20 bytes give 5 entries; a trailing partial atom is dropped by
  // the division.
  std::vector<xcb_atom_t> atoms(list.size() / 4);
  std::memcpy(atoms.data(), list.data(), atoms.size() * 4);
  for (xcb_atom_t target : atoms) {
    std::string bytes;
    // These targets belong to the selection protocol and carry no clipboard content, so they are
    // not copied. A format the owner refuses is left out too, without ending the save.
    const bool protocol = target == targets || target == timestamp || target == multiple || target == saveTargets;
    if (!protocol && Fetch(target, &bytes)) saved[target] = bytes;
  }
}

void Answer(const xcb_selection_request_event_t* request, bool served) { x_fixture::Notify(connection, request, served); }

void Serve(const xcb_selection_request_event_t* request) {
  if (request->target == targets) {
    std::vector<xcb_atom_t> list = {targets};
    for (const auto& entry : saved) list.push_back(entry.first);
    // With format 32 the length counts atoms, not bytes: two saved formats give a length of 3,
    // TARGETS included.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, request->property, XCB_ATOM_ATOM, 32,
                        list.size(), list.data());
    Answer(request, true);
    return;
  }
  const auto found = saved.find(request->target);
  if (found == saved.end()) {
    Answer(request, false);
    return;
  }
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, request->property, request->target, 8,
                      found->second.size(), found->second.data());
  Answer(request, true);
}

}  // namespace

int main() {
  x_fixture::Client client;
  if (!x_fixture::Connect(&client)) return 2;
  connection = client.connection;
  window = client.window;
  // The assignments below pick atoms by position, so this list and the indexes must change
  // together.
  const std::vector<xcb_atom_t> atoms = x_fixture::Atoms(
      connection, {"CLIPBOARD", "CLIPBOARD_MANAGER", "SAVE_TARGETS", "TARGETS", "TIMESTAMP", "MULTIPLE", "_FIXTURE_SAVED"});
  clipboard = atoms[0];
  manager = atoms[1];
  saveTargets = atoms[2];
  targets = atoms[3];
  timestamp = atoms[4];
  multiple = atoms[5];
  property = atoms[6];
  xcb_set_selection_owner(connection, window, manager, XCB_CURRENT_TIME);
  xcb_flush(connection);
  std::printf("ready\n");
  std::fflush(stdout);
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
    if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
      const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
      if (request->selection == manager && request->target == saveTargets) {
        // Copying must come before taking the clipboard, or Fetch would be asking this very
        // process. The answer goes last: the server handles one connection's requests in order, so
        // the requestor hears of success only after ownership has moved.
        Save();
        xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
        Answer(request, true);
        std::printf("saved %zu\n", saved.size());
        std::fflush(stdout);
      } else if (request->selection == clipboard) {
        Serve(request);
      } else {
        Answer(request, false);
      }
    }
    // The request pointer looks into this event, so it is freed only after the handlers are done.
    free(event);
  }
  return 0;
}
