// What the readers share on the AT-SPI thread: owned references, finding a
// process's accessible applications, waking those that build their content
// only when asked, and keeping count of an application that stops answering
// so that it costs one time-out per call, not one per request.
#pragma once

#include <atspi/atspi.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "atspi_thread.h"
#include "element_requests.h"

namespace atspi {

// One owned GObject reference (an accessible or one of its interfaces).
template <typename T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* object) : object_(object) {}
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (object_ != nullptr) g_object_unref(object_);
  }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

// Takes a string libatspi handed over: its text, or "" for null.
std::string TakeText(gchar* text);

// What libatspi gives for a request it got no answer to: no object, no
// text, no count.
template <typename T>
bool IsEmptyAnswer(T* answer) {
  return answer == nullptr;
}
inline bool IsEmptyAnswer(gchar* text) { return text == nullptr || text[0] == '\0'; }
template <typename T, typename = std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>>
bool IsEmptyAnswer(T answer) {
  return static_cast<int64_t>(answer) <= 0;
}

// How long a process's time-out is remembered: longer than any call may
// wait in the queue.
constexpr auto kUnansweredKept = std::chrono::seconds(10);

// One application process during one call. Every request to it goes
// through Ask() (through libatspi) or Receive() (sent on the bus directly),
// which note a request that timed out (the application does not answer) or
// that failed because the process is gone; from then on the application is
// lost and the readers ask it nothing more. An answer that arrives, however
// late, is an answer: only a request that went unanswered loses it.
//
// A time-out is remembered for the process: a call that began before it
// (queued behind the call that waited) finds the application lost from the
// start instead of waiting out a time-out of its own; a call that begins
// after it asks again.
class Contact {
 public:
  // `callStarted`: when the call this contact serves began.
  explicit Contact(uint32_t processId, Clock::time_point callStarted = Clock::now());

  bool Lost() const { return lost_; }
  uint32_t ProcessId() const { return processId_; }

  // Runs request(GError**) and returns its result; a failure leaves `failed`
  // set (when given), and the result is whatever libatspi answered then.
  // Once the application is lost nothing is sent: the result is empty (a
  // null pointer, 0) and counts as a failure.
  template <typename Request>
  auto Ask(Request&& request, bool* failed = nullptr) -> decltype(request(nullptr)) {
    if (lost_) {
      if (failed != nullptr) *failed = true;
      return decltype(request(nullptr)){};
    }
    const auto started = Clock::now();
    GError* error = nullptr;
    auto result = request(&error);
    const Clock::duration took = Clock::now() - started;
    Note(took, error != nullptr, failed);
    // libatspi answers many requests that timed out with an empty result
    // and no error: one that took the whole time-out to give nothing went
    // unanswered.
    if (error == nullptr && IsEmptyAnswer(result)) NoteEmpty(took);
    if (error != nullptr) g_error_free(error);
    return result;
  }

  // Waits for a reply and hands it over (owned), or null without waiting
  // once the application is lost.
  DBusMessage* Receive(PendingReply& pending);

  // As Receive, for a request given the rest of the call's time as its
  // time-out: its time-out is the call running out of time, which `late`
  // tells (the reply is then null), not the application failing to answer.
  DBusMessage* ReceiveWithinCall(PendingReply& pending, bool& late);

 private:
  void Note(Clock::duration took, bool errorSet, bool* failed);
  void NoteEmpty(Clock::duration took);
  void MarkUnanswered();
  // Notes what a reply other than a time-out says of the application.
  DBusMessage* Judge(DBusMessage* reply);

  uint32_t processId_;
  bool lost_ = false;
};

// How many children `accessible` has, asked on the bus with one request's
// time-out (libatspi waits out two for a child count nobody answers); 0
// when it cannot be read.
gint ChildCountOf(Contact& contact, AtspiAccessible* accessible);

// Calls `visit` with each application on the desktop and its process, in
// the desktop's order, until it answers false. Only the registry and the
// bus are asked, never an application.
void ForEachDesktopApplication(const std::function<bool(uint32_t, Ref<AtspiAccessible>)>& visit);

// The accessible applications of each of `processIds` on the desktop, in the
// desktop's order (one process may register more than one), from one walk of
// the desktop: asking each application's process costs a bus round trip.
std::map<uint32_t, std::vector<Ref<AtspiAccessible>>> ApplicationsOf(const std::vector<uint32_t>& processIds);

// Chromium (and Electron) build the elements below a window only once an
// assistive technology shows an interest in it: until then each window's
// one child is a null reference. Asking a window for its attributes, as a
// screen reader does, is what they take for that interest; the window's
// elements (and, while it is on screen, its page's) follow within a second,
// so a read may find them only at its next call.
//
// Whether `application` is one of those (its toolkit is "Chromium"; they
// also answer every collection request empty).
bool BuildsContentWhenAsked(Contact& contact, AtspiAccessible* application);
// Shows that interest in one window.
void WakeWindow(Contact& contact, AtspiAccessible* window);
// Shows it in every window of those of `applications` that need it.
void WakeWindows(Contact& contact, const std::vector<Ref<AtspiAccessible>>& applications);

}  // namespace atspi
