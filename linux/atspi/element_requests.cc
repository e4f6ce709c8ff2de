#include "element_requests.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "atspi_thread.h"

namespace atspi {
namespace {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kText = "org.a11y.atspi.Text";
constexpr const char* kValue = "org.a11y.atspi.Value";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr dbus_uint32_t kScreenCoordinates = 0;

// Sends a call whose arguments `append` adds; an unsent request when the
// message cannot be made or sent.
template <typename Append>
PendingReply Send(DBusConnection* bus, const ElementRef& element, const char* interface, const char* method,
                  Append append) {
  DBusMessage* message =
      dbus_message_new_method_call(element.busName.c_str(), element.path.c_str(), interface, method);
  return SendCall(bus, message, message != nullptr && append(message), kRequestTimeout);
}

PendingReply Send(DBusConnection* bus, const ElementRef& element, const char* interface, const char* method) {
  return Send(bus, element, interface, method, [](DBusMessage*) { return true; });
}

PendingReply AskProperty(DBusConnection* bus, const ElementRef& element, const char* interface,
                         const char* property) {
  return Send(bus, element, kProperties, "Get", [interface, property](DBusMessage* message) {
    return dbus_message_append_args(message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                                    DBUS_TYPE_INVALID);
  });
}

// A method return whose arguments start as `signature` says, or null (the
// reply is freed then).
struct OwnedReply {
  explicit OwnedReply(DBusMessage* reply) : message(reply) {}
  ~OwnedReply() {
    if (message != nullptr) dbus_message_unref(message);
  }
  OwnedReply(const OwnedReply&) = delete;
  OwnedReply& operator=(const OwnedReply&) = delete;
  bool Holds(const char* signature) const {
    return message != nullptr && dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
           std::strncmp(dbus_message_get_signature(message), signature, std::strlen(signature)) == 0;
  }
  // Whether the reply is one variant holding a value of `type`, which
  // `variant` then points at.
  bool HoldsVariantOf(int type, DBusMessageIter& variant) const {
    if (!Holds("v")) return false;
    DBusMessageIter iter;
    dbus_message_iter_init(message, &iter);
    dbus_message_iter_recurse(&iter, &variant);
    return dbus_message_iter_get_arg_type(&variant) == type;
  }
  DBusMessage* message;
};

// A property read alone whose variant holds a basic value of `type`.
template <typename T>
std::optional<T> ReadBasicProperty(DBusMessage* message, int type) {
  OwnedReply reply(message);
  DBusMessageIter variant;
  if (!reply.HoldsVariantOf(type, variant)) return std::nullopt;
  T value{};
  dbus_message_iter_get_basic(&variant, &value);
  return value;
}

std::string StringAt(DBusMessageIter* iter) {
  const char* text = nullptr;
  dbus_message_iter_get_basic(iter, &text);
  return text == nullptr ? std::string() : std::string(text);
}

bool HasErrorName(DBusMessage* reply, const char* name) {
  return reply != nullptr && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR &&
         dbus_message_is_error(reply, name);
}

}  // namespace

PendingReply SendCall(DBusConnection* bus, DBusMessage* message, bool appended, std::chrono::milliseconds timeout) {
  if (message == nullptr) return PendingReply();
  DBusPendingCall* call = nullptr;
  if (appended) {
    dbus_connection_send_with_reply(bus, message, &call, static_cast<int>(std::max<int64_t>(timeout.count(), 1)));
  }
  dbus_message_unref(message);
  return PendingReply(call);
}

PendingReply::PendingReply(PendingReply&& other) noexcept : call_(std::exchange(other.call_, nullptr)) {}

PendingReply& PendingReply::operator=(PendingReply&& other) noexcept {
  std::swap(call_, other.call_);
  return *this;
}

PendingReply::~PendingReply() {
  if (call_ == nullptr) return;
  dbus_pending_call_cancel(call_);
  dbus_pending_call_unref(call_);
}

DBusMessage* PendingReply::Take() {
  if (call_ == nullptr) return nullptr;
  dbus_pending_call_block(call_);
  DBusMessage* reply = dbus_pending_call_steal_reply(call_);
  dbus_pending_call_unref(call_);
  call_ = nullptr;
  return reply;
}

namespace {

PendingReply AskExtents(DBusConnection* bus, const ElementRef& element) {
  return Send(bus, element, kComponent, "GetExtents", [](DBusMessage* message) {
    return dbus_message_append_args(message, DBUS_TYPE_UINT32, &kScreenCoordinates, DBUS_TYPE_INVALID);
  });
}

void AskValues(DBusConnection* bus, const ElementRef& element, ElementAnswers& answers) {
  answers.text = AskText(bus, element);
  answers.value = AskProperty(bus, element, kValue, "CurrentValue");
}

}  // namespace

PendingReply AskText(DBusConnection* bus, const ElementRef& element) {
  return Send(bus, element, kText, "GetText", [](DBusMessage* message) {
    const dbus_int32_t start = 0;
    const dbus_int32_t end = -1;
    return dbus_message_append_args(message, DBUS_TYPE_INT32, &start, DBUS_TYPE_INT32, &end, DBUS_TYPE_INVALID);
  });
}

PendingReply AskRole(DBusConnection* bus, const ElementRef& element) {
  return Send(bus, element, kAccessible, "GetRole");
}

ElementAnswers AskElementDetails(DBusConnection* bus, const ElementRef& element, bool values) {
  ElementAnswers answers;
  answers.extents = AskExtents(bus, element);
  answers.identifier = AskProperty(bus, element, kAccessible, "AccessibleId");
  if (values) AskValues(bus, element, answers);
  return answers;
}

std::string ReadValueText(DBusMessage* textReply, DBusMessage* valueReply) {
  std::optional<std::string> text = ReadText(textReply);
  return ValueText(std::move(text), ReadCurrentValue(valueReply));
}

std::string ValueText(std::optional<std::string> text, std::optional<double> value) {
  if (text) return std::move(*text);
  if (!value) return std::string();
  char written[32];
  std::snprintf(written, sizeof written, "%.15g", *value);
  return written;
}

std::string ReadTextProperty(DBusMessage* message) {
  OwnedReply reply(message);
  DBusMessageIter variant;
  if (!reply.HoldsVariantOf(DBUS_TYPE_STRING, variant)) return std::string();
  return StringAt(&variant);
}

std::optional<int32_t> ReadIntProperty(DBusMessage* message) {
  return ReadBasicProperty<dbus_int32_t>(message, DBUS_TYPE_INT32);
}

ElementAnswers AskElement(DBusConnection* bus, const ElementRef& element, bool children, bool values) {
  ElementAnswers answers;
  answers.role = AskRole(bus, element);
  answers.name = AskProperty(bus, element, kAccessible, "Name");
  answers.description = AskProperty(bus, element, kAccessible, "Description");
  answers.identifier = AskProperty(bus, element, kAccessible, "AccessibleId");
  answers.extents = AskExtents(bus, element);
  if (children) answers.children = AskChildren(bus, element);
  else answers.childCount = AskChildCount(bus, element);
  if (values) AskValues(bus, element, answers);
  return answers;
}

PendingReply AskChildren(DBusConnection* bus, const ElementRef& element) {
  return Send(bus, element, kAccessible, "GetChildren");
}

PendingReply AskChildCount(DBusConnection* bus, const ElementRef& element) {
  return AskProperty(bus, element, kAccessible, "ChildCount");
}

bool ReadRole(DBusMessage* message, uint32_t& role) {
  OwnedReply reply(message);
  if (!reply.Holds("u")) return false;
  dbus_message_get_args(reply.message, nullptr, DBUS_TYPE_UINT32, &role, DBUS_TYPE_INVALID);
  return true;
}

std::optional<AccessibilityFrame> ReadExtents(DBusMessage* message) {
  OwnedReply reply(message);
  if (!reply.Holds("(iiii)")) return std::nullopt;
  DBusMessageIter iter;
  DBusMessageIter fields;
  dbus_message_iter_init(reply.message, &iter);
  dbus_message_iter_recurse(&iter, &fields);
  int32_t values[4] = {};
  for (int32_t& value : values) {
    dbus_int32_t read = 0;
    dbus_message_iter_get_basic(&fields, &read);
    value = read;
    dbus_message_iter_next(&fields);
  }
  return FrameFromExtents(values);
}

std::optional<AccessibilityFrame> FrameFromExtents(const int32_t (&values)[4]) {
  // A widget that is not shown reports a placeholder far off the screen.
  if (values[0] == INT_MIN || values[1] == INT_MIN || values[2] < 0 || values[3] < 0) return std::nullopt;
  return AccessibilityFrame{static_cast<double>(values[0]), static_cast<double>(values[1]),
                            static_cast<double>(values[2]), static_cast<double>(values[3])};
}

std::vector<ElementRef> ReadChildren(DBusMessage* message) {
  std::vector<ElementRef> children;
  OwnedReply reply(message);
  if (!reply.Holds("a(so)")) return children;
  DBusMessageIter iter;
  DBusMessageIter list;
  dbus_message_iter_init(reply.message, &iter);
  dbus_message_iter_recurse(&iter, &list);
  for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&list)) {
    DBusMessageIter fields;
    dbus_message_iter_recurse(&list, &fields);
    ElementRef child;
    child.busName = StringAt(&fields);
    dbus_message_iter_next(&fields);
    child.path = StringAt(&fields);
    if (child.path != "/org/a11y/atspi/null") children.push_back(std::move(child));
  }
  return children;
}

std::optional<std::string> ReadText(DBusMessage* message) {
  OwnedReply reply(message);
  if (!reply.Holds("s")) return std::nullopt;
  DBusMessageIter iter;
  dbus_message_iter_init(reply.message, &iter);
  return StringAt(&iter);
}

std::optional<double> ReadCurrentValue(DBusMessage* message) {
  return ReadBasicProperty<double>(message, DBUS_TYPE_DOUBLE);
}

bool IsTimeout(DBusMessage* reply) {
  return HasErrorName(reply, DBUS_ERROR_NO_REPLY) || HasErrorName(reply, DBUS_ERROR_TIMEOUT);
}

bool IsGone(DBusMessage* reply) {
  return HasErrorName(reply, DBUS_ERROR_SERVICE_UNKNOWN) || HasErrorName(reply, DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         HasErrorName(reply, DBUS_ERROR_DISCONNECTED);
}

}  // namespace atspi
