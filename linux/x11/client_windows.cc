// Reads the client list with xcb: every request for every window is sent
// first and the replies collected afterwards, so the whole listing costs a
// few round trips to the server whatever the number of windows.
#include "client_windows.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "atoms.h"
#include "connect.h"
#include "latin1_text.h"
#include "replies.h"

namespace x11 {
namespace {

// Longest property read, in 32-bit units: a title or class beyond 64 KiB is
// cut there, and so is a client list of more than 16384 windows.
constexpr uint32_t kMaxPropertyLength = 16384;

using quorvel::xcb::Clock;
using quorvel::xcb::Get;
using quorvel::xcb::Latin1ToUtf8;
using quorvel::xcb::Reply;

struct ConnectionCloser {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

enum AtomName {
  kNetClientList,
  kNetWmName,
  kUtf8String,
  kCompoundText,
  kNetWmWindowType,
  kNetWmWindowTypeNormal,
  kNetWmWindowTypeDialog,
  kNetWmState,
  kNetWmStateSkipTaskbar,
  kNetFrameExtents,
  kAtomCount,
};
constexpr const char* kAtomNames[kAtomCount] = {
    "_NET_CLIENT_LIST", "_NET_WM_NAME",  "UTF8_STRING", "COMPOUND_TEXT",
    "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_FRAME_EXTENTS",
};

// Every other window type a window manager knows; the first type of a
// window's list that is one of these or of the two above is its type, and
// types nobody knows are passed over, as the window manager does.
constexpr const char* kOtherWindowTypes[] = {
    "_NET_WM_WINDOW_TYPE_DESKTOP",       "_NET_WM_WINDOW_TYPE_DOCK",       "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU",          "_NET_WM_WINDOW_TYPE_UTILITY",    "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",  "_NET_WM_WINDOW_TYPE_COMBO",      "_NET_WM_WINDOW_TYPE_DND",
};
constexpr size_t kOtherWindowTypeCount = sizeof(kOtherWindowTypes) / sizeof(kOtherWindowTypes[0]);

struct Atoms {
  xcb_atom_t named[kAtomCount] = {};
  xcb_atom_t otherTypes[kOtherWindowTypeCount] = {};
};

// The named atoms must all be had; an other window type the server did not
// answer for stays None and is simply not recognised.
bool InternAtoms(xcb_connection_t* connection, Atoms& atoms, Clock::time_point deadline) {
  std::vector<std::string> names(std::begin(kAtomNames), std::end(kAtomNames));
  names.insert(names.end(), std::begin(kOtherWindowTypes), std::end(kOtherWindowTypes));
  const std::vector<xcb_atom_t> interned = quorvel::xcb::InternAtoms(connection, names, deadline);
  std::copy_n(interned.begin(), kAtomCount, atoms.named);
  std::copy_n(interned.begin() + kAtomCount, kOtherWindowTypeCount, atoms.otherTypes);
  return std::find(std::begin(atoms.named), std::end(atoms.named), XCB_ATOM_NONE) == std::end(atoms.named);
}

xcb_get_property_cookie_t RequestProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                          xcb_atom_t type) {
  return xcb_get_property(connection, 0, window, property, type, 0, kMaxPropertyLength);
}

// The reply's value when it has the expected format (and type, unless any
// type will do); null otherwise.
Reply<xcb_get_property_reply_t> PropertyReply(xcb_connection_t* connection, xcb_get_property_cookie_t cookie,
                                              Clock::time_point deadline, uint8_t format,
                                              xcb_atom_t type = XCB_ATOM_ANY) {
  Reply<xcb_get_property_reply_t> reply = Get<xcb_get_property_reply_t>(connection, cookie, deadline);
  if (reply == nullptr || reply->format != format || reply->type == XCB_ATOM_NONE) return nullptr;
  if (type != XCB_ATOM_ANY && reply->type != type) return nullptr;
  return reply;
}

// A text property as UTF-8: UTF8_STRING as it is, STRING as Latin-1, and
// COMPOUND_TEXT only when it holds no escape sequence (then it is Latin-1
// too); anything else gives "".
std::string TextOf(const xcb_get_property_reply_t* reply, const Atoms& atoms) {
  if (reply == nullptr) return std::string();
  const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply));
  size_t length = static_cast<size_t>(xcb_get_property_value_length(reply));
  // Some clients count a terminating zero byte in the value.
  while (length > 0 && bytes[length - 1] == '\0') --length;
  if (reply->type == atoms.named[kUtf8String]) return std::string(bytes, length);
  if (reply->type == XCB_ATOM_STRING) return Latin1ToUtf8(bytes, length);
  if (reply->type == atoms.named[kCompoundText] && std::memchr(bytes, 0x1B, length) == nullptr) {
    return Latin1ToUtf8(bytes, length);
  }
  return std::string();
}

// WM_CLASS holds two zero-terminated strings, instance then class.
std::string ClassOf(const xcb_get_property_reply_t* reply) {
  if (reply == nullptr) return std::string();
  const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply));
  const auto length = static_cast<size_t>(xcb_get_property_value_length(reply));
  const void* end = std::memchr(bytes, '\0', length);
  if (end == nullptr) return std::string();
  const size_t start = static_cast<size_t>(static_cast<const char*>(end) - bytes) + 1;
  if (start >= length) return std::string();
  const size_t classLength = strnlen(bytes + start, length - start);
  return Latin1ToUtf8(bytes + start, classLength);
}

bool IsOtherKnownType(const Atoms& atoms, xcb_atom_t type) {
  for (xcb_atom_t other : atoms.otherTypes) {
    if (other != XCB_ATOM_NONE && other == type) return true;
  }
  return false;
}

bool HoldsAtom(const xcb_get_property_reply_t* reply, xcb_atom_t atom) {
  if (reply == nullptr) return false;
  const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
  const int count = xcb_get_property_value_length(reply) / 4;
  for (int i = 0; i < count; ++i) {
    if (values[i] == atom) return true;
  }
  return false;
}

// The taskbar's rule: a normal or untyped window, or a dialog without a
// parent window, that does not ask to be left out of the taskbar.
bool IsRegular(const Atoms& atoms, const xcb_get_property_reply_t* types, const xcb_get_property_reply_t* transientFor,
               const xcb_get_property_reply_t* states, xcb_window_t root) {
  if (HoldsAtom(states, atoms.named[kNetWmStateSkipTaskbar])) return false;
  if (types == nullptr) return true;
  const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(types));
  const int count = xcb_get_property_value_length(types) / 4;
  for (int i = 0; i < count; ++i) {
    if (values[i] == atoms.named[kNetWmWindowTypeNormal]) return true;
    if (values[i] == atoms.named[kNetWmWindowTypeDialog]) {
      if (transientFor == nullptr || xcb_get_property_value_length(transientFor) < 4) return true;
      const xcb_window_t parent = *static_cast<const xcb_window_t*>(xcb_get_property_value(transientFor));
      return parent == XCB_WINDOW_NONE || parent == root;
    }
    if (IsOtherKnownType(atoms, values[i])) return false;
  }
  return true;  // only types nobody knows: untyped
}

struct WindowRequests {
  xcb_get_property_cookie_t netName;
  xcb_get_property_cookie_t name;
  xcb_get_property_cookie_t wmClass;
  xcb_get_property_cookie_t types;
  xcb_get_property_cookie_t transientFor;
  xcb_get_property_cookie_t states;
  xcb_get_geometry_cookie_t geometry;
  xcb_translate_coordinates_cookie_t origin;
  xcb_get_property_cookie_t frameExtents;
  xcb_res_query_client_ids_cookie_t owner;
  bool ownerAsked;
};

// The window's area on the screen: its size from its geometry, its place
// from its origin translated to the root window (a window manager that
// decorates it has made it the child of its frame, so its geometry's place
// is within the frame). Then the area grown by the decoration the window
// manager says it draws (left, right, top, bottom).
void ReadPlace(xcb_connection_t* connection, const WindowRequests& asked, Clock::time_point deadline,
               ClientWindow& window) {
  Reply<xcb_get_geometry_reply_t> geometry = Get<xcb_get_geometry_reply_t>(connection, asked.geometry, deadline);
  Reply<xcb_translate_coordinates_reply_t> origin =
      Get<xcb_translate_coordinates_reply_t>(connection, asked.origin, deadline);
  Reply<xcb_get_property_reply_t> extents = PropertyReply(connection, asked.frameExtents, deadline, 32, XCB_ATOM_CARDINAL);
  if (geometry == nullptr || origin == nullptr || !origin->same_screen) return;
  const ScreenRect area{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
  window.area = area;
  window.decorated = area;
  if (extents == nullptr || xcb_get_property_value_length(extents.get()) < 16) return;
  const auto* sides = static_cast<const uint32_t*>(xcb_get_property_value(extents.get()));
  // A window manager's decoration is a few dozen pixels; a value past this
  // is no decoration and is ignored.
  constexpr uint32_t kLargestSide = 4096;
  if (std::any_of(sides, sides + 4, [](uint32_t side) { return side > kLargestSide; })) return;
  const auto left = static_cast<int32_t>(sides[0]);
  const auto right = static_cast<int32_t>(sides[1]);
  const auto top = static_cast<int32_t>(sides[2]);
  const auto bottom = static_cast<int32_t>(sides[3]);
  window.decorated = ScreenRect{area.x - left, area.y - top, area.width + left + right, area.height + top + bottom};
}

// The process of the client that created the window, as the server records
// it for local clients.
uint32_t OwnerOf(xcb_connection_t* connection, const WindowRequests& requests, Clock::time_point deadline) {
  if (!requests.ownerAsked) return 0;
  Reply<xcb_res_query_client_ids_reply_t> reply =
      Get<xcb_res_query_client_ids_reply_t>(connection, requests.owner, deadline);
  if (reply == nullptr) return 0;
  for (xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0;
       xcb_res_client_id_value_next(&it)) {
    [[maybe_unused]] const auto& [asked, byteLength] = *it.data;  // which client id this value is, and its size
    if ((asked.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) == 0) continue;
    if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
    return *xcb_res_client_id_value_value(it.data);
  }
  return 0;
}

using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// Whether replies may be missing: the connection broke, or the server let
// the deadline pass.
bool Unanswered(xcb_connection_t* connection, Clock::time_point deadline) {
  return xcb_connection_has_error(connection) != 0 || Clock::now() >= deadline;
}

// A connection to the display of DISPLAY and its root window, or null.
Connection Connect(xcb_window_t& root, Clock::time_point deadline) {
  return Connection(quorvel::xcb::ConnectBefore(deadline, &root));
}

}  // namespace

namespace {

// The root window's property `name`, up to `longs` 32-bit units of its
// value; null when it is not there or the server cannot tell in time.
Reply<xcb_get_property_reply_t> RootProperty(const char* name, uint32_t longs) {
  const Clock::time_point deadline = Clock::now() + kServerAnswerLimit;
  xcb_window_t root = XCB_WINDOW_NONE;
  Connection owned = Connect(root, deadline);
  if (owned == nullptr) return nullptr;
  xcb_connection_t* connection = owned.get();
  Reply<xcb_intern_atom_reply_t> atom = Get<xcb_intern_atom_reply_t>(
      connection, xcb_intern_atom(connection, 1, std::strlen(name), name), deadline);
  if (atom == nullptr || atom->atom == XCB_ATOM_NONE) return nullptr;
  Reply<xcb_get_property_reply_t> reply = Get<xcb_get_property_reply_t>(
      connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_ANY, 0, longs), deadline);
  if (reply == nullptr || reply->type == XCB_ATOM_NONE) return nullptr;
  return reply;
}

}  // namespace

bool RootHasProperty(const char* name) { return RootProperty(name, 0) != nullptr; }

std::optional<std::string> RootTextProperty(const char* name) {
  Reply<xcb_get_property_reply_t> reply = RootProperty(name, 1024);
  if (reply == nullptr || reply->format != 8) return std::nullopt;
  const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return std::string(bytes, static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

std::optional<std::vector<ClientWindow>> ReadClientWindows() {
  const Clock::time_point deadline = Clock::now() + kServerAnswerLimit;
  xcb_window_t root = XCB_WINDOW_NONE;
  Connection owned = Connect(root, deadline);
  if (owned == nullptr) return std::nullopt;
  xcb_connection_t* connection = owned.get();

  // Asked before the atoms, so that its answer is in once theirs are.
  xcb_prefetch_extension_data(connection, &xcb_res_id);
  Atoms atoms;
  if (!InternAtoms(connection, atoms, deadline)) return std::nullopt;
  const xcb_query_extension_reply_t* resource = xcb_get_extension_data(connection, &xcb_res_id);
  const bool canAskOwner = resource != nullptr && resource->present;

  std::vector<ClientWindow> windows;
  Reply<xcb_get_property_reply_t> list = PropertyReply(
      connection, RequestProperty(connection, root, atoms.named[kNetClientList], XCB_ATOM_WINDOW), deadline, 32,
      XCB_ATOM_WINDOW);
  if (list == nullptr) return Unanswered(connection, deadline) ? std::nullopt : std::make_optional(windows);
  const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
  const size_t count = static_cast<size_t>(xcb_get_property_value_length(list.get())) / 4;

  std::vector<WindowRequests> requests(count);
  for (size_t i = 0; i < count; ++i) {
    const xcb_window_t window = ids[i];
    WindowRequests& asked = requests[i];
    asked.netName = RequestProperty(connection, window, atoms.named[kNetWmName], atoms.named[kUtf8String]);
    asked.name = RequestProperty(connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
    asked.wmClass = RequestProperty(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    asked.types = RequestProperty(connection, window, atoms.named[kNetWmWindowType], XCB_ATOM_ATOM);
    asked.transientFor = RequestProperty(connection, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
    asked.states = RequestProperty(connection, window, atoms.named[kNetWmState], XCB_ATOM_ATOM);
    asked.geometry = xcb_get_geometry(connection, window);
    asked.origin = xcb_translate_coordinates(connection, window, root, 0, 0);
    asked.frameExtents = RequestProperty(connection, window, atoms.named[kNetFrameExtents], XCB_ATOM_CARDINAL);
    asked.ownerAsked = canAskOwner;
    if (canAskOwner) {
      xcb_res_client_id_spec_t pidQuery{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
      asked.owner = xcb_res_query_client_ids(connection, 1, &pidQuery);
    }
  }

  windows.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const WindowRequests& asked = requests[i];
    ClientWindow window;
    Reply<xcb_get_property_reply_t> netName = PropertyReply(connection, asked.netName, deadline, 8, atoms.named[kUtf8String]);
    Reply<xcb_get_property_reply_t> name = PropertyReply(connection, asked.name, deadline, 8);
    window.title = TextOf(netName.get(), atoms);
    if (window.title.empty()) window.title = TextOf(name.get(), atoms);
    Reply<xcb_get_property_reply_t> wmClass = PropertyReply(connection, asked.wmClass, deadline, 8, XCB_ATOM_STRING);
    window.className = ClassOf(wmClass.get());
    Reply<xcb_get_property_reply_t> types = PropertyReply(connection, asked.types, deadline, 32, XCB_ATOM_ATOM);
    Reply<xcb_get_property_reply_t> transientFor =
        PropertyReply(connection, asked.transientFor, deadline, 32, XCB_ATOM_WINDOW);
    Reply<xcb_get_property_reply_t> states = PropertyReply(connection, asked.states, deadline, 32, XCB_ATOM_ATOM);
    window.regular = IsRegular(atoms, types.get(), transientFor.get(), states.get(), root);
    ReadPlace(connection, asked, deadline, window);
    window.processId = OwnerOf(connection, asked, deadline);
    windows.push_back(std::move(window));
  }
  // A server that went away or stopped answering midway leaves replies
  // missing: that is an unreachable display, not a desktop without windows.
  if (Unanswered(connection, deadline)) return std::nullopt;
  return windows;
}

}  // namespace x11
