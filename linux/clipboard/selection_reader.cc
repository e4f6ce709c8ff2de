// A read asks the owner to convert the selection into a property of a window
// made for that read alone (so a late answer to an earlier read that gave up
// is never taken for this one), then takes the property, or its chunks when
// the owner sends it by INCR. Connections are kept for the next read; one is
// used by one read at a time.
#include "selection_reader.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "x_atoms.h"

namespace quorvel::linux_clipboard {
namespace {

using Clock = std::chrono::steady_clock;

enum AtomIndex { kClipboard, kTargets, kIncr, kReadProperty, kAtomCount };
const std::vector<std::string> kAtomNames = {"CLIPBOARD", "TARGETS", "INCR", "_QUORVEL_CLIPBOARD_READ"};

// Targets every owner may list that belong to the selection protocol, not
// to the contents.
const std::vector<std::string> kProtocolTargets = {
    "TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY", "INCR",
};

// The most room made ahead of an incremental transfer on the owner's word.
constexpr size_t kLargestSizeHint = size_t{1} << 30;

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
  int screenNumber = 0;
  reader->connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(reader->connection)) return nullptr;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(reader->connection));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return nullptr;
  reader->root = screens.data->root;
  reader->atoms = InternAtoms(reader->connection, kAtomNames);
  if (std::find(reader->atoms.begin(), reader->atoms.end(), XCB_ATOM_NONE) != reader->atoms.end()) return nullptr;
  return reader;
}

std::unique_ptr<ReaderConnection> TakeConnection() {
  {
    std::lock_guard<std::mutex> lock(poolMutex);
    if (!idleConnections.empty()) {
      std::unique_ptr<ReaderConnection> reader = std::move(idleConnections.back());
      idleConnections.pop_back();
      return reader;
    }
  }
  return Connect();
}

void GiveBack(std::unique_ptr<ReaderConnection> reader) {
  if (xcb_connection_has_error(reader->connection)) return;
  std::lock_guard<std::mutex> lock(poolMutex);
  if (idleConnections.size() < kIdleConnectionsKept) idleConnections.push_back(std::move(reader));
}

struct FreeDeleter {
  void operator()(void* pointer) const { free(pointer); }
};
using Event = std::unique_ptr<xcb_generic_event_t, FreeDeleter>;
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeDeleter>;

// One read on one connection, with a window of its own.
class Read {
 public:
  explicit Read(ReaderConnection& reader)
      : reader_(reader), connection_(reader.connection), started_(Clock::now()) {
    window_ = xcb_generate_id(connection_);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, reader.root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  }
  ~Read() {
    xcb_destroy_window(connection_, window_);
    xcb_flush(connection_);
  }
  Read(const Read&) = delete;
  Read& operator=(const Read&) = delete;

  // The converted bytes, or none; `type` tells what the owner said they are.
  std::optional<std::string> Convert(xcb_atom_t target, xcb_atom_t* type, uint8_t* format) {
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
    *type = reply->type;
    *format = reply->format;
    if (reply->type != reader_.atoms[kIncr]) return Bytes(*reply);
    // INCR's value is the owner's lower bound of the size: room made once.
    uint32_t sizeHint = 0;
    if (reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
      sizeHint = *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    }
    return Incremental(std::min<size_t>(sizeHint, kLargestSizeHint), type, format);
  }

 private:
  // Deleting the INCR property asked for the first chunk; each chunk taken
  // asks for the next; an empty one ends the transfer.
  std::optional<std::string> Incremental(size_t sizeHint, xcb_atom_t* type, uint8_t* format) {
    std::string bytes;
    bytes.reserve(sizeHint);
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
      *type = reply->type;
      *format = reply->format;
      bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), static_cast<size_t>(length));
    }
  }

  static std::string Bytes(xcb_get_property_reply_t& reply) {
    return std::string(static_cast<const char*>(xcb_get_property_value(&reply)),
                       static_cast<size_t>(xcb_get_property_value_length(&reply)));
  }

  // The whole property, deleted as it is read.
  PropertyReply TakeProperty() {
    return PropertyReply(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 1, window_, reader_.atoms[kReadProperty], XCB_GET_PROPERTY_TYPE_ANY, 0,
                         UINT32_MAX / 4),
        nullptr));
  }

  // The next event `wanted` takes, others dropped; null once the owner has
  // let the time-out pass or the connection broke.
  template <typename Wanted>
  Event NextEvent(Wanted wanted) {
    xcb_flush(connection_);
    const Clock::time_point deadline = std::min(Clock::now() + kOwnerAnswerTimeout, started_ + kReadTimeLimit);
    for (;;) {
      while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
        Event event(raw);
        if (wanted(event.get())) return event;
      }
      if (xcb_connection_has_error(connection_)) return nullptr;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return nullptr;
      pollfd fd = {xcb_get_file_descriptor(connection_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left));
    }
  }

  ReaderConnection& reader_;
  xcb_connection_t* connection_;
  xcb_window_t window_;
  Clock::time_point started_;
};

}  // namespace

std::optional<std::string> ReadSelection(const std::string& target) {
  std::unique_ptr<ReaderConnection> reader = TakeConnection();
  if (reader == nullptr) return std::nullopt;
  std::optional<std::string> bytes;
  const std::vector<xcb_atom_t> atoms = InternAtoms(reader->connection, {target}, true);
  if (atoms[0] != XCB_ATOM_NONE) {
    xcb_atom_t type = XCB_ATOM_NONE;
    uint8_t format = 0;
    Read read(*reader);
    bytes = read.Convert(atoms[0], &type, &format);
  }
  GiveBack(std::move(reader));
  return bytes;
}

std::vector<std::string> ReadSelectionFormats() {
  std::unique_ptr<ReaderConnection> reader = TakeConnection();
  if (reader == nullptr) return {};
  std::vector<std::string> formats;
  xcb_atom_t type = XCB_ATOM_NONE;
  uint8_t format = 0;
  std::optional<std::string> bytes;
  {
    Read read(*reader);
    bytes = read.Convert(reader->atoms[kTargets], &type, &format);
  }
  if (bytes && format == 32) {
    // The server hands format-32 values over as 32-bit words of this machine.
    std::vector<xcb_atom_t> atoms(bytes->size() / sizeof(uint32_t));
    std::copy_n(bytes->data(), atoms.size() * sizeof(uint32_t), reinterpret_cast<char*>(atoms.data()));
    for (std::string& name : AtomNames(reader->connection, atoms)) {
      if (name.empty() || std::find(kProtocolTargets.begin(), kProtocolTargets.end(), name) != kProtocolTargets.end() ||
          std::find(formats.begin(), formats.end(), name) != formats.end()) {
        continue;
      }
      formats.push_back(std::move(name));
    }
  }
  GiveBack(std::move(reader));
  return formats;
}

}  // namespace quorvel::linux_clipboard
