// A read asks the owner to convert the selection into a property of a window
// made for that read alone (so a late answer to an earlier read that gave up
// is never taken for this one), then takes the property, or its chunks when
// the owner sends it by INCR. Connections are kept for the next read; one is
// used by one read at a time. Every answer, the server's and the owner's, is
// waited for with a deadline.
#include "selection_reader.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "connect.h"
#include "hidden_window.h"
#include "replies.h"
#include "atoms.h"

namespace quorvel::linux_clipboard {
namespace {

using xcb::Clock;

enum AtomIndex { kClipboard, kTargets, kIncr, kAtomPair, kReadProperty, kAtomCount };
const std::vector<std::string> kAtomNames = {"CLIPBOARD", "TARGETS", "INCR", "ATOM_PAIR", "_QUORVEL_CLIPBOARD_READ"};

// Targets every owner may list that belong to the selection protocol, not
// to the contents.
const std::vector<std::string> kProtocolTargets = {
    "TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY", "INCR",
};

// The most targets of one owner's list looked at; real owners list a few
// dozen, and each costs a name lookup.
constexpr size_t kMostTargets = 4096;

// The room made ahead of an incremental transfer, at most, on the owner's
// word; the rest grows as the chunks arrive.
constexpr size_t kLargestSizeHint = size_t{4} << 20;

// Idle connections kept for later reads.
constexpr size_t kIdleConnectionsKept = 2;

struct ReaderConnection {
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = XCB_WINDOW_NONE;
  std::vector<xcb_atom_t> atoms;
  ~ReaderConnection() {
    if (connection != nullptr) xcb_disconnect(connection);
  }
};

std::mutex poolMutex;  // the idle connections only
std::vector<std::unique_ptr<ReaderConnection>> idleConnections;

std::unique_ptr<ReaderConnection> Connect() {
  auto reader = std::make_unique<ReaderConnection>();
  const Clock::time_point deadline = Clock::now() + kOwnerAnswerTimeout;
  reader->connection = xcb::ConnectBefore(deadline, &reader->root);
  if (reader->connection == nullptr) return nullptr;
  reader->atoms = xcb::InternAtoms(reader->connection, kAtomNames, deadline);
  if (std::find(reader->atoms.begin(), reader->atoms.end(), XCB_ATOM_NONE) != reader->atoms.end()) return nullptr;
  return reader;
}

// Whether a connection kept idle still leads to a server: what came in
// meanwhile (late answers to reads that gave up) is dropped, and a server
// that went away shows as the end of its stream.
bool StillConnected(ReaderConnection& reader) {
  while (xcb_generic_event_t* event = xcb_poll_for_event(reader.connection)) free(event);
  return xcb_connection_has_error(reader.connection) == 0;
}

std::unique_ptr<ReaderConnection> TakeConnection() {
  for (;;) {
    std::unique_ptr<ReaderConnection> reader;
    {
      std::lock_guard<std::mutex> lock(poolMutex);
      if (idleConnections.empty()) break;
      reader = std::move(idleConnections.back());
      idleConnections.pop_back();
    }
    if (StillConnected(*reader)) return reader;
  }
  return Connect();
}

void GiveBack(std::unique_ptr<ReaderConnection> reader) {
  if (xcb_connection_has_error(reader->connection)) return;
  std::lock_guard<std::mutex> lock(poolMutex);
  if (idleConnections.size() < kIdleConnectionsKept) idleConnections.push_back(std::move(reader));
}

using Event = std::unique_ptr<xcb_generic_event_t, xcb::FreeDeleter>;
using PropertyReply = xcb::Reply<xcb_get_property_reply_t>;

// Types that describe server values (numbers, atoms, resources), never a
// format's bytes: data of such a type answers another question than the
// one asked.
bool IsValueType(xcb_atom_t type) {
  switch (type) {
    case XCB_ATOM_ATOM: case XCB_ATOM_INTEGER: case XCB_ATOM_CARDINAL: case XCB_ATOM_WINDOW:
    case XCB_ATOM_DRAWABLE: case XCB_ATOM_PIXMAP: case XCB_ATOM_BITMAP: case XCB_ATOM_COLORMAP:
    case XCB_ATOM_CURSOR: case XCB_ATOM_FONT: case XCB_ATOM_VISUALID: case XCB_ATOM_RECTANGLE:
    case XCB_ATOM_POINT: case XCB_ATOM_ARC:
      return true;
    default:
      return false;
  }
}

// One read on one connection, with a window of its own.
class Read {
 public:
  explicit Read(ReaderConnection& reader)
      : reader_(reader), connection_(reader.connection), limit_(Clock::now() + kReadTimeLimit) {
    window_ = xcb::CreateHiddenWindow(connection_, reader.root, XCB_EVENT_MASK_PROPERTY_CHANGE);
  }
  ~Read() {
    xcb_destroy_window(connection_, window_);
    xcb_flush(connection_);
  }
  Read(const Read&) = delete;
  Read& operator=(const Read&) = delete;

  // The bytes of a format; none unless the owner answered in 8-bit units
  // with a type that can be a format's bytes.
  std::optional<SelectionBytes> Data(xcb_atom_t target) {
    auto fits = [&](const xcb_get_property_reply_t& reply) {
      return reply.format == 8 && (reply.type == target || !IsValueType(reply.type)) &&
             reply.type != reader_.atoms[kAtomPair] && reply.type != reader_.atoms[kTargets];
    };
    return Convert(target, fits);
  }

  // The atoms of the owner's TARGETS list, in its order.
  std::optional<SelectionBytes> Targets() {
    return Convert(reader_.atoms[kTargets], [&](const xcb_get_property_reply_t& reply) {
      // Old owners name the list's type TARGETS instead of ATOM.
      return reply.format == 32 && (reply.type == XCB_ATOM_ATOM || reply.type == reader_.atoms[kTargets]);
    });
  }

 private:
  template <typename Fits>
  std::optional<SelectionBytes> Convert(xcb_atom_t target, Fits fits) {
    const xcb_atom_t property = reader_.atoms[kReadProperty];
    xcb_convert_selection(connection_, window_, reader_.atoms[kClipboard], target, property, XCB_CURRENT_TIME);
    const Event notified = NextEvent([&](const xcb_generic_event_t* event) {
      if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
      return reinterpret_cast<const xcb_selection_notify_event_t*>(event)->requestor == window_;
    });
    if (notified == nullptr) return std::nullopt;
    if (reinterpret_cast<const xcb_selection_notify_event_t*>(notified.get())->property == XCB_ATOM_NONE) {
      return std::nullopt;
    }
    PropertyReply reply = TakeProperty();
    if (reply == nullptr || reply->type == XCB_ATOM_NONE) return std::nullopt;
    if (reply->type == reader_.atoms[kIncr]) {
      // INCR's value is the owner's lower bound of the size: only a hint,
      // and an owner's word, so the room made on it is small.
      uint32_t sizeHint = 0;
      if (reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
        sizeHint = *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
      }
      return Incremental(std::min<size_t>(sizeHint, kLargestSizeHint), fits);
    }
    if (!fits(*reply)) return std::nullopt;
    SelectionBytes bytes;
    if (!bytes.Append(xcb_get_property_value(reply.get()), static_cast<size_t>(xcb_get_property_value_length(reply.get())))) {
      return std::nullopt;
    }
    return bytes;
  }

  // Deleting the INCR property asked for the first chunk; each chunk taken
  // asks for the next; an empty one ends the transfer. Every chunk must fit
  // the request as a whole answer would.
  template <typename Fits>
  std::optional<SelectionBytes> Incremental(size_t sizeHint, Fits fits) {
    SelectionBytes bytes;
    if (!bytes.Reserve(sizeHint)) return std::nullopt;
    for (;;) {
      const Event changed = NextEvent([&](const xcb_generic_event_t* event) {
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        return notify->window == window_ && notify->atom == reader_.atoms[kReadProperty] &&
               notify->state == XCB_PROPERTY_NEW_VALUE;
      });
      if (changed == nullptr) return std::nullopt;
      PropertyReply reply = TakeProperty();
      if (reply == nullptr) return std::nullopt;
      // No property at all: a notice of a value already taken; wait on.
      if (reply->type == XCB_ATOM_NONE) continue;
      const int length = xcb_get_property_value_length(reply.get());
      if (length == 0) return bytes;
      if (!fits(*reply)) return std::nullopt;
      if (!bytes.Append(xcb_get_property_value(reply.get()), static_cast<size_t>(length))) return std::nullopt;
    }
  }

  // When the owner's next answer is due: its own time-out, within the read's.
  Clock::time_point AnswerDeadline() const { return std::min(Clock::now() + kOwnerAnswerTimeout, limit_); }

  // The whole property, deleted as it is read.
  PropertyReply TakeProperty() {
    return xcb::Get<xcb_get_property_reply_t>(
        connection_,
        xcb_get_property(connection_, 1, window_, reader_.atoms[kReadProperty], XCB_GET_PROPERTY_TYPE_ANY, 0,
                         UINT32_MAX / 4),
        AnswerDeadline());
  }

  // The next event `wanted` takes, others dropped; null once the owner has
  // let the time-out pass or the connection broke.
  template <typename Wanted>
  Event NextEvent(Wanted wanted) {
    xcb_flush(connection_);
    const Clock::time_point deadline = AnswerDeadline();
    for (;;) {
      while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
        Event event(raw);
        if (wanted(event.get())) return event;
      }
      if (!xcb::WaitReadable(connection_, deadline)) return nullptr;
    }
  }

  ReaderConnection& reader_;
  xcb_connection_t* connection_;
  xcb_window_t window_;
  Clock::time_point limit_;
};

}  // namespace

std::optional<SelectionBytes> ReadSelection(const std::string& target) {
  std::unique_ptr<ReaderConnection> reader = TakeConnection();
  if (reader == nullptr) return std::nullopt;
  std::optional<SelectionBytes> bytes;
  const std::vector<xcb_atom_t> atoms =
      xcb::InternAtoms(reader->connection, {target}, Clock::now() + kOwnerAnswerTimeout, true);
  if (atoms[0] != XCB_ATOM_NONE) {
    Read read(*reader);
    bytes = read.Data(atoms[0]);
  }
  GiveBack(std::move(reader));
  return bytes;
}

std::vector<std::string> ReadSelectionFormats() {
  std::unique_ptr<ReaderConnection> reader = TakeConnection();
  if (reader == nullptr) return {};
  std::vector<std::string> formats;
  std::optional<SelectionBytes> bytes;
  {
    Read read(*reader);
    bytes = read.Targets();
  }
  if (bytes) {
    // The server hands format-32 values over as 32-bit words of this
    // machine. Each atom once, before any name is asked for.
    const size_t count = std::min(bytes->size() / sizeof(uint32_t), kMostTargets);
    const auto* values = reinterpret_cast<const uint32_t*>(bytes->data());
    std::vector<xcb_atom_t> atoms;
    atoms.reserve(count);
    std::unordered_set<xcb_atom_t> seen;
    for (size_t i = 0; i < count; ++i) {
      if (values[i] != XCB_ATOM_NONE && seen.insert(values[i]).second) atoms.push_back(values[i]);
    }
    // Distinct atoms have distinct names.
    for (std::string& name : xcb::AtomNames(reader->connection, atoms, Clock::now() + kOwnerAnswerTimeout)) {
      if (name.empty() || std::find(kProtocolTargets.begin(), kProtocolTargets.end(), name) != kProtocolTargets.end()) {
        continue;
      }
      formats.push_back(std::move(name));
    }
  }
  GiveBack(std::move(reader));
  return formats;
}

}  // namespace quorvel::linux_clipboard
