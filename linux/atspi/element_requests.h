// AT-SPI requests sent straight on the library's bus connection, many at a
// time: a tree walk that asked element by element through libatspi would
// wait one round trip per attribute (seven or more per element); sent
// together, the requests of a whole row of siblings cost about one.
// Used on the AT-SPI thread only.
#pragma once

#include <dbus/dbus.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "system_access.h"

namespace atspi {

// An accessible element: the application's bus name and the object's path.
struct ElementRef {
  std::string busName;
  std::string path;
};

// One request in flight; dropping it cancels it.
class PendingReply {
 public:
  PendingReply() = default;
  explicit PendingReply(DBusPendingCall* call) : call_(call) {}
  PendingReply(PendingReply&& other) noexcept;
  PendingReply& operator=(PendingReply&& other) noexcept;
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply();

  bool Sent() const { return call_ != nullptr; }
  // Waits for the reply (at most the time-out from when it was sent) and
  // hands it over, owned by the caller: a method return or an error.
  DBusMessage* Take();

 private:
  DBusPendingCall* call_ = nullptr;
};

// Sends `message` (freed here; null when it could not be made) if
// `appended` says its arguments are in, its reply awaited at most `timeout`;
// an unsent request otherwise.
PendingReply SendCall(DBusConnection* bus, DBusMessage* message, bool appended, std::chrono::milliseconds timeout);

// What an application answered for one element. Each property is asked on
// its own (Properties.Get), as libatspi and so every screen reader asks:
// Qt's bridge crashes the application on Properties.GetAll of Accessible.
struct ElementAnswers {
  PendingReply role;         // Accessible.GetRole
  PendingReply name;         // Get(Accessible, Name), only from AskElement
  PendingReply description;  // Get(Accessible, Description), only from AskElement
  PendingReply identifier;   // Get(Accessible, AccessibleId)
  PendingReply childCount;   // Get(Accessible, ChildCount), only when the children are not asked for
  PendingReply extents;      // Component.GetExtents(screen)
  PendingReply children;     // Accessible.GetChildren, only when asked for
  PendingReply text;         // Text.GetText(0, -1), only with values
  PendingReply value;        // Properties.Get(Value, CurrentValue), only with values
};

// Sends every request for one element at once: its children's list when
// `children` says so, else its child count.
ElementAnswers AskElement(DBusConnection* bus, const ElementRef& element, bool children, bool values);

// Sends what an element's cached listing lacks: its extents, its
// identifier, and its text and value when asked.
ElementAnswers AskElementDetails(DBusConnection* bus, const ElementRef& element, bool values);

// Sends one Accessible.GetChildren request.
PendingReply AskChildren(DBusConnection* bus, const ElementRef& element);
// Sends Properties.Get(Accessible, ChildCount), as libatspi asks it.
PendingReply AskChildCount(DBusConnection* bus, const ElementRef& element);

// Reading replies. Each takes an owned reply (or null), frees it, and tells
// whether it held what was asked.
bool ReadRole(DBusMessage* reply, uint32_t& role);
std::optional<AccessibilityFrame> ReadExtents(DBusMessage* reply);
// A frame from extents as told (x, y, width, height); none for the
// placeholder a widget that is not shown reports.
std::optional<AccessibilityFrame> FrameFromExtents(const int32_t (&extents)[4]);
std::vector<ElementRef> ReadChildren(DBusMessage* reply);
std::optional<std::string> ReadText(DBusMessage* reply);
std::optional<double> ReadCurrentValue(DBusMessage* reply);
// An element's value as text: its text when it holds text, else its current
// value as a number, else "".
std::string ReadValueText(DBusMessage* textReply, DBusMessage* valueReply);
std::string ValueText(std::optional<std::string> text, std::optional<double> value);
// Sends Text.GetText for the whole text, and Accessible.GetRole.
PendingReply AskText(DBusConnection* bus, const ElementRef& element);
PendingReply AskRole(DBusConnection* bus, const ElementRef& element);
// A property read alone (Properties.Get) that holds text; "" otherwise.
std::string ReadTextProperty(DBusMessage* reply);
// A property read alone that holds a 32-bit integer; none otherwise.
std::optional<int32_t> ReadIntProperty(DBusMessage* reply);

// Whether a reply is the bus's answer that the request timed out, or that
// its application has left the bus.
bool IsTimeout(DBusMessage* reply);
bool IsGone(DBusMessage* reply);

}  // namespace atspi
