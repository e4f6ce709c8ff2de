// The owner thread. Everything X happens on it, with its own connection:
// taking and leaving the selection, answering every request for it
// (TARGETS, TIMESTAMP, MULTIPLE, each format, INCR above one property's
// worth), counting XFixes owner changes, and, when the process exits, handing
// the contents to a clipboard manager if one runs. Other threads queue a
// request, wake the thread through an eventfd and wait for its answer with a
// time limit. Every answer of the server is waited for with a deadline, so a
// server that stops answering costs callers their time limit, never a hang.
//
// When the connection breaks (the X server went away) the thread ends, and
// the next call connects again, to a server that may have come back, with a
// new thread; the change count goes on from where it was.
//
// Locks: each thread's mutex guards its request queue and the answers; the
// owner's guards which thread is current and the count so far. Neither is
// held while anything talks to the server.
#include "clipboard_owner.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/bigreq.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "connect.h"
#include "hidden_window.h"
#include "replies.h"
#include "atoms.h"

namespace quorvel::linux_clipboard {
namespace {

using xcb::Clock;

// How long a caller waits for the owner thread's answer.
constexpr auto kAnswerTimeout = std::chrono::seconds(3);
// How long the owner thread (and its setup) waits for each answer of the
// server: less than its callers wait, so that they hear the outcome.
constexpr auto kServerAnswerLimit = std::chrono::seconds(2);
// An incremental transfer whose requestor has not taken a chunk for this
// long is dropped (the requestor went away).
constexpr auto kTransferIdleLimit = std::chrono::seconds(5);
// How long the process's exit waits for a clipboard manager to take the data.
constexpr auto kHandOverTimeout = std::chrono::seconds(2);
// The largest property written at once; larger data goes by INCR in chunks
// of this size (bounded further by the server's request size). Measured
// against 1 MiB and 16 MiB (the largest request of a server with
// BIG-REQUESTS) in bench/linux_clipboard.js: the round trips per chunk cost
// little at any of these sizes, and chunks as large as a request lose the
// overlap of our copy of one chunk with the owner's sending of the next.
constexpr size_t kLargestProperty = size_t{4} << 20;

enum class Command { kOwn, kClear, kCount, kHandOver };

// One caller's request. The fields after `formats` are written by the owner
// thread and read by the caller, both under the owner's mutex.
struct Request {
  Command command;
  ClipboardFormats formats;
  bool done = false;
  bool abandoned = false;
  // An own past its last check: the selection is being taken, so the caller
  // waits for the outcome rather than report a failure that may not be one.
  bool committed = false;
  bool ok = false;
};

enum AtomIndex {
  kClipboard, kTargets, kTimestamp, kMultiple, kIncr, kAtomPair, kSaveTargets, kClipboardManager, kStampProperty,
  kHandOverProperty, kAtomCount
};
const std::vector<std::string> kAtomNames = {
    "CLIPBOARD", "TARGETS", "TIMESTAMP", "MULTIPLE", "INCR", "ATOM_PAIR", "SAVE_TARGETS", "CLIPBOARD_MANAGER",
    "_QUORVEL_CLIPBOARD_STAMP", "_QUORVEL_CLIPBOARD_SAVED"};

// Data being sent by INCR: the requestor deletes the property, we write the
// next chunk; a zero-length chunk ends it.
struct Transfer {
  xcb_window_t requestor;
  xcb_atom_t property;
  xcb_atom_t type;
  ClipboardBytes bytes;
  size_t offset;
  Clock::time_point lastActivity;
};

}  // namespace

struct ClipboardOwner::Thread {
  xcb_connection_t* connection = nullptr;
  xcb_window_t window = XCB_WINDOW_NONE;
  xcb_window_t root = XCB_WINDOW_NONE;
  std::vector<xcb_atom_t> atoms;
  uint8_t xfixesFirstEvent = 0;
  size_t chunk = kLargestProperty;
  int wakeFd = -1;

  std::mutex mutex;  // the queue and the answers of its requests
  std::condition_variable answered;
  std::deque<std::shared_ptr<Request>> queue;
  bool stopped = false;  // the thread has ended: nothing will be answered
  // Written by the owner thread, read by callers whose round trip timed out.
  std::atomic<int64_t> changes{0};

  // The owner thread's own state, touched by no other thread.
  bool owning = false;
  xcb_timestamp_t ownedSince = 0;
  std::vector<xcb_atom_t> targets;  // our formats, in item order
  std::map<xcb_atom_t, ClipboardBytes> data;
  std::vector<Transfer> transfers;
  bool handOverAnswered = false;
  xcb_timestamp_t lastStamp = 0;
  bool stampSeen = false;

  ~Thread() {
    if (connection != nullptr) xcb_disconnect(connection);
    if (wakeFd >= 0) close(wakeFd);
  }

  // --- callers' side -------------------------------------------------------

  bool Stopped() {
    std::lock_guard<std::mutex> lock(mutex);
    return stopped;
  }

  // Queues a request and waits for the answer: whether it was done and went
  // well. False when the thread did not answer in time; the request is then
  // abandoned (an own not yet committed never happens, and one already
  // committed is waited for a while longer, the time of the server's last
  // answers).
  bool Ask(Command command, ClipboardFormats formats, Clock::duration limit) {
    auto request = std::make_shared<Request>();
    request->command = command;
    request->formats = std::move(formats);
    std::unique_lock<std::mutex> lock(mutex);
    if (stopped) return false;
    queue.push_back(request);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd, &one, sizeof one);
    if (!answered.wait_for(lock, limit, [&] { return request->done; })) {
      request->abandoned = true;
      if (request->committed) answered.wait_for(lock, limit, [&] { return request->done; });
    }
    return request->done && request->ok;
  }

  // --- the owner thread ----------------------------------------------------

  xcb_atom_t Atom(AtomIndex index) const { return atoms[index]; }

  void Run() {
    for (;;) {
      if (!HandleRequests()) return;
      FlushAndDrainEvents();
      if (xcb_connection_has_error(connection)) {
        FailRequests();
        return;
      }
      DropIdleTransfers();
      pollfd fds[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {wakeFd, POLLIN, 0}};
      poll(fds, 2, transfers.empty() ? -1 : 1000);
      if (fds[1].revents & POLLIN) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(wakeFd, &count, sizeof count);
      }
    }
  }

  // Handles every queued request; false once the thread is to end.
  bool HandleRequests() {
    for (;;) {
      std::shared_ptr<Request> request;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (queue.empty()) return true;
        request = queue.front();
        queue.pop_front();
        if (request->abandoned) continue;
      }
      bool ok = false;
      switch (request->command) {
        case Command::kOwn: ok = Own(request); break;
        case Command::kClear: ok = Clear(); break;
        case Command::kCount: ok = Count(); break;
        case Command::kHandOver: HandOver(); ok = true; break;
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        request->ok = ok;
        request->done = true;
      }
      answered.notify_all();
      if (request->command == Command::kHandOver) {
        FailRequests();
        return false;
      }
    }
  }

  // The thread ends: every waiting caller is let go, and no one queues again.
  void FailRequests() {
    std::lock_guard<std::mutex> lock(mutex);
    stopped = true;
    for (const std::shared_ptr<Request>& request : queue) request->done = true;
    queue.clear();
    answered.notify_all();
  }

  // Handles every event that has come in; whether there was any.
  bool DrainEvents() {
    bool any = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      HandleEvent(event);
      free(event);
      any = true;
    }
    return any;
  }

  // Sends what handling the events wrote and handles what came in, until
  // neither is left: a flush may read what the server sent into xcb's queue,
  // where poll() on the socket no longer sees it, so the thread looks at the
  // queue once more before it sleeps.
  void FlushAndDrainEvents() {
    do {
      xcb_flush(connection);
    } while (DrainEvents());
  }

  // Waits (handling everything else meanwhile) until `done()` or the time
  // limit; false on the limit or a broken connection.
  template <typename Done>
  bool WaitFor(Done done, Clock::duration limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
      FlushAndDrainEvents();
      if (done()) return true;
      if (xcb_connection_has_error(connection)) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fd = {xcb_get_file_descriptor(connection), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left));
    }
  }

  // A server time for taking the selection: the time of a property change of
  // our own (ICCCM forbids CurrentTime there).
  bool ServerTime(xcb_timestamp_t* time) {
    stampSeen = false;
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, Atom(kStampProperty), XCB_ATOM_STRING, 8, 0, nullptr);
    if (!WaitFor([&] { return stampSeen; }, kServerAnswerLimit)) return false;
    *time = lastStamp;
    return true;
  }

  // The selection's owner; `unknown` when the server did not answer in time.
  xcb_window_t CurrentOwner(xcb_atom_t selection, xcb_window_t unknown = XCB_WINDOW_NONE) {
    const auto reply = xcb::Get<xcb_get_selection_owner_reply_t>(
        connection, xcb_get_selection_owner(connection, selection), Clock::now() + kServerAnswerLimit);
    return reply != nullptr ? reply->owner : unknown;
  }

  bool Own(const std::shared_ptr<Request>& request) {
    std::vector<std::string> names;
    names.reserve(request->formats.size());
    for (const auto& format : request->formats) names.push_back(format.first);
    const std::vector<xcb_atom_t> formatAtoms = xcb::InternAtoms(connection, names, Clock::now() + kServerAnswerLimit);
    if (std::find(formatAtoms.begin(), formatAtoms.end(), XCB_ATOM_NONE) != formatAtoms.end()) return false;
    xcb_timestamp_t time = 0;
    if (!ServerTime(&time)) return false;
    {
      // A caller that gave up must not see its contents appear later.
      std::lock_guard<std::mutex> lock(mutex);
      if (request->abandoned) return false;
      request->committed = true;
    }
    xcb_set_selection_owner(connection, window, Atom(kClipboard), time);
    if (CurrentOwner(Atom(kClipboard)) != window) return false;
    owning = true;
    ownedSince = time;
    targets = formatAtoms;
    data.clear();
    for (size_t i = 0; i < formatAtoms.size(); ++i) data[formatAtoms[i]] = request->formats[i].second;
    return true;
  }

  bool Clear() {
    xcb_set_selection_owner(connection, XCB_WINDOW_NONE, Atom(kClipboard), XCB_CURRENT_TIME);
    const bool cleared = CurrentOwner(Atom(kClipboard), window) == XCB_WINDOW_NONE;
    if (cleared) LetGo();
    return cleared;
  }

  void LetGo() {
    owning = false;
    targets.clear();
    data.clear();
  }

  // Every owner change the server reported before this round trip's answer
  // has been counted when it returns.
  bool Count() {
    const bool answered = xcb::RoundTrip(connection, Clock::now() + kServerAnswerLimit);
    DrainEvents();
    return answered;
  }

  // At exit: a clipboard manager, where one runs, asks for every format
  // (SAVE_TARGETS) and keeps them once this process is gone.
  void HandOver() {
    if (!owning || CurrentOwner(Atom(kClipboard)) != window) return;
    if (CurrentOwner(Atom(kClipboardManager)) == XCB_WINDOW_NONE) return;
    handOverAnswered = false;
    xcb_convert_selection(connection, window, Atom(kClipboardManager), Atom(kSaveTargets), Atom(kHandOverProperty),
                          XCB_CURRENT_TIME);
    WaitFor([&] { return handOverAnswered; }, kHandOverTimeout);
  }

  void HandleEvent(const xcb_generic_event_t* event) {
    const uint8_t type = event->response_type & 0x7f;
    if (type == xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
      const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
      if (notify->selection == Atom(kClipboard)) ++changes;
      return;
    }
    switch (type) {
      case XCB_SELECTION_REQUEST:
        Serve(reinterpret_cast<const xcb_selection_request_event_t*>(event));
        break;
      case XCB_SELECTION_CLEAR: {
        const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
        // A clear may be older than our latest take (queued while we took the
        // selection again): the server's word decides.
        if (clear->selection == Atom(kClipboard) && clear->owner == window &&
            CurrentOwner(Atom(kClipboard), window) != window) {
          LetGo();
        }
        break;
      }
      case XCB_SELECTION_NOTIFY: {
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
        if (notify->requestor == window && notify->selection == Atom(kClipboardManager)) handOverAnswered = true;
        break;
      }
      case XCB_PROPERTY_NOTIFY:
        PropertyChanged(reinterpret_cast<const xcb_property_notify_event_t*>(event));
        break;
      default:
        break;
    }
  }

  void PropertyChanged(const xcb_property_notify_event_t* event) {
    if (event->window == window && event->atom == Atom(kStampProperty)) {
      lastStamp = event->time;
      stampSeen = true;
      return;
    }
    if (event->state != XCB_PROPERTY_DELETE) return;
    for (size_t i = 0; i < transfers.size(); ++i) {
      Transfer& transfer = transfers[i];
      if (transfer.requestor != event->window || transfer.property != event->atom) continue;
      // The requestor took the last chunk: the next one, or the empty end.
      const size_t length = std::min(chunk, transfer.bytes->size() - transfer.offset);
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property, transfer.type, 8,
                          static_cast<uint32_t>(length), transfer.bytes->data() + transfer.offset);
      if (length == 0) {
        transfers.erase(transfers.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        transfer.offset += length;
        transfer.lastActivity = Clock::now();
      }
      return;
    }
  }

  void DropIdleTransfers() {
    const Clock::time_point now = Clock::now();
    transfers.erase(std::remove_if(transfers.begin(), transfers.end(),
                                   [&](const Transfer& t) { return now - t.lastActivity > kTransferIdleLimit; }),
                    transfers.end());
  }

  void Serve(const xcb_selection_request_event_t* request) {
    xcb_atom_t property = request->property != XCB_ATOM_NONE ? request->property : request->target;  // old clients
    const bool ours = owning && request->owner == window && request->selection == Atom(kClipboard) &&
                      (request->time == XCB_CURRENT_TIME || request->time >= ownedSince);
    bool served = false;
    if (ours) {
      served = request->target == Atom(kMultiple) ? ServeMultiple(request->requestor, property)
                                                   : ServeTarget(request->requestor, request->target, property);
    }
    xcb_selection_notify_event_t notify = {};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = served ? property : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
  }

  bool ServeTarget(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property) {
    if (target == Atom(kTargets)) {
      std::vector<xcb_atom_t> list = {Atom(kTargets), Atom(kTimestamp), Atom(kMultiple)};
      for (xcb_atom_t format : targets) {
        if (std::find(list.begin(), list.end(), format) == list.end()) list.push_back(format);
      }
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                          static_cast<uint32_t>(list.size()), list.data());
      return true;
    }
    if (target == Atom(kTimestamp)) {
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1, &ownedSince);
      return true;
    }
    const auto found = data.find(target);
    if (found == data.end()) return false;
    const ClipboardBytes& bytes = found->second;
    if (bytes->size() <= chunk) {
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, target, 8,
                          static_cast<uint32_t>(bytes->size()), bytes->data());
      return true;
    }
    // Too large for one property: announce INCR with the size, then hand out
    // chunks as the requestor deletes the property.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, requestor, XCB_CW_EVENT_MASK, &mask);
    const uint32_t size = static_cast<uint32_t>(std::min<size_t>(bytes->size(), UINT32_MAX));
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, Atom(kIncr), 32, 1, &size);
    transfers.erase(std::remove_if(transfers.begin(), transfers.end(),
                                   [&](const Transfer& t) { return t.requestor == requestor && t.property == property; }),
                    transfers.end());
    transfers.push_back({requestor, property, target, bytes, 0, Clock::now()});
    return true;
  }

  // MULTIPLE: the requestor's property lists (target, property) pairs; each
  // is served, and a pair that could not be has its property set to None.
  bool ServeMultiple(xcb_window_t requestor, xcb_atom_t property) {
    const auto reply = xcb::Get<xcb_get_property_reply_t>(
        connection, xcb_get_property(connection, 0, requestor, property, Atom(kAtomPair), 0, UINT32_MAX / 4),
        Clock::now() + kServerAnswerLimit);
    if (reply == nullptr || reply->format != 32) return false;
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    std::vector<xcb_atom_t> pairs(values, values + xcb_get_property_value_length(reply.get()) / 4);
    bool changed = false;
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
      if (pairs[i] == Atom(kMultiple) || pairs[i + 1] == XCB_ATOM_NONE || !ServeTarget(requestor, pairs[i], pairs[i + 1])) {
        pairs[i + 1] = XCB_ATOM_NONE;
        changed = true;
      }
    }
    if (changed) {
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, Atom(kAtomPair), 32,
                          static_cast<uint32_t>(pairs.size()), pairs.data());
    }
    return true;
  }
};

namespace {

// Connects and sets up everything the thread needs; null when no X server
// with XFixes answers.
std::shared_ptr<ClipboardOwner::Thread> Connect() {
  auto thread = std::make_shared<ClipboardOwner::Thread>();
  const Clock::time_point deadline = Clock::now() + kServerAnswerLimit;
  thread->connection = xcb::ConnectBefore(deadline, &thread->root);
  if (thread->connection == nullptr) return nullptr;
  xcb_connection_t* connection = thread->connection;
  // Asked ahead, so that the answers are in once a round trip has come
  // back and reading them waits on nothing.
  xcb_prefetch_extension_data(connection, &xcb_xfixes_id);
  xcb_prefetch_extension_data(connection, &xcb_big_requests_id);
  if (!xcb::RoundTrip(connection, deadline)) return nullptr;
  const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
  if (xfixes == nullptr || !xfixes->present) return nullptr;
  xcb_prefetch_maximum_request_length(connection);
  thread->xfixesFirstEvent = xfixes->first_event;
  if (xcb::Get<xcb_xfixes_query_version_reply_t>(connection, xcb_xfixes_query_version(connection, 5, 0), deadline) ==
      nullptr) {
    return nullptr;
  }

  thread->window = xcb::CreateHiddenWindow(connection, thread->root, XCB_EVENT_MASK_PROPERTY_CHANGE);
  thread->atoms = xcb::InternAtoms(connection, kAtomNames, deadline);
  if (std::find(thread->atoms.begin(), thread->atoms.end(), XCB_ATOM_NONE) != thread->atoms.end()) return nullptr;
  xcb_xfixes_select_selection_input(connection, thread->window, thread->atoms[kClipboard],
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  // A round trip, so that setup errors show before the thread starts.
  if (!xcb::RoundTrip(connection, deadline)) return nullptr;
  // The largest request the server takes, in bytes, less room for the header.
  const size_t largestRequest = size_t{xcb_get_maximum_request_length(connection)} * 4;
  thread->chunk = std::min(kLargestProperty, largestRequest > 1024 ? largestRequest - 1024 : size_t{256});
  thread->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (thread->wakeFd < 0) return nullptr;
  return thread;
}

void HandOverAtExit() { ClipboardOwner::Instance()->HandOverAndStop(); }

}  // namespace

ClipboardOwner* ClipboardOwner::Instance() {
  // Made once per process and never destroyed: a thread of it may serve the
  // clipboard until the process ends.
  static ClipboardOwner* const instance = new ClipboardOwner();
  return instance;
}

std::shared_ptr<ClipboardOwner::Thread> ClipboardOwner::Running() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_ != nullptr && !thread_->Stopped()) return thread_;
  }
  // Connecting waits on the server: outside the lock. Two callers may both
  // connect; the first to finish is kept.
  std::shared_ptr<Thread> connected = Connect();
  std::lock_guard<std::mutex> lock(mutex_);
  if (thread_ != nullptr && !thread_->Stopped()) return thread_;
  if (thread_ != nullptr) {
    // The server went away: the count goes on from the old thread's.
    countBefore_ += thread_->changes.load();
    thread_.reset();
    serverLost_ = true;
  }
  if (connected == nullptr) {
    serverLost_ = true;
    return nullptr;
  }
  // A clipboard of a server that came back (or came at all) is another
  // clipboard than the one last seen: one change.
  if (serverLost_) ++countBefore_;
  serverLost_ = false;
  thread_ = connected;
  std::thread([connected] { connected->Run(); }).detach();
  if (!atExitRegistered_) {
    atExitRegistered_ = true;
    std::atexit(HandOverAtExit);
  }
  return thread_;
}

bool ClipboardOwner::Own(ClipboardFormats formats) {
  const std::shared_ptr<Thread> thread = Running();
  return thread != nullptr && thread->Ask(Command::kOwn, std::move(formats), kAnswerTimeout);
}

bool ClipboardOwner::Clear() {
  const std::shared_ptr<Thread> thread = Running();
  return thread != nullptr && thread->Ask(Command::kClear, {}, kAnswerTimeout);
}

int64_t ClipboardOwner::ChangeCount() {
  const std::shared_ptr<Thread> thread = Running();
  // Without an answer in time, the count as far as the thread has got.
  if (thread != nullptr) thread->Ask(Command::kCount, {}, kAnswerTimeout);
  std::lock_guard<std::mutex> lock(mutex_);
  // The thread may have been replaced meanwhile: the current one counts.
  return countBefore_ + (thread_ != nullptr ? thread_->changes.load() : 0);
}

void ClipboardOwner::HandOverAndStop() {
  std::shared_ptr<Thread> thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    thread = thread_;
  }
  // At exit no new connection is made: only contents still served are handed over.
  if (thread != nullptr) thread->Ask(Command::kHandOver, {}, kHandOverTimeout + std::chrono::seconds(1));
}

}  // namespace quorvel::linux_clipboard
