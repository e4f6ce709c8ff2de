#include "application_contact.h"

#include <signal.h>

#include <cerrno>

#include "atspi_thread.h"

namespace atspi {
namespace {

// A request that fails after this much of the time-out counts as timed out:
// libatspi does not always say why a request failed.
constexpr auto kTimedOut = kRequestTimeout * 9 / 10;

bool ProcessGone(uint32_t processId) { return kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH; }

// When each process last let a request time out. Touched only on the
// AT-SPI thread; an entry older than the memory is dropped when next seen.
std::map<uint32_t, Clock::time_point>& Unanswered() {
  static auto* unanswered = new std::map<uint32_t, Clock::time_point>;
  return *unanswered;
}

}  // namespace

std::string TakeText(gchar* text) {
  if (text == nullptr) return std::string();
  std::string copy(text);
  g_free(text);
  return copy;
}

Contact::Contact(uint32_t processId, Clock::time_point callStarted) : processId_(processId) {
  auto& unanswered = Unanswered();
  const auto found = unanswered.find(processId);
  if (found == unanswered.end()) return;
  if (found->second >= callStarted) {
    lost_ = true;
  } else if (Clock::now() - found->second > kUnansweredKept) {
    unanswered.erase(found);
  }
}

void Contact::MarkUnanswered() {
  lost_ = true;
  Unanswered()[processId_] = Clock::now();
}

// Only a failed request can lose the application: a slow answer is used.
void Contact::Note(Clock::duration took, bool errorSet, bool* failed) {
  if (!errorSet) return;
  if (failed != nullptr) *failed = true;
  if (took >= kTimedOut) MarkUnanswered();
  else if (ProcessGone(processId_)) lost_ = true;
}

void Contact::NoteEmpty(Clock::duration took) {
  if (took >= kTimedOut) MarkUnanswered();
}

DBusMessage* Contact::Receive(PendingReply& pending) {
  if (lost_ || !pending.Sent()) return nullptr;
  DBusMessage* reply = pending.Take();
  if (IsTimeout(reply)) {
    MarkUnanswered();
    return reply;
  }
  return Judge(reply);
}

DBusMessage* Contact::ReceiveWithinCall(PendingReply& pending, bool& late) {
  late = false;
  if (lost_ || !pending.Sent()) return nullptr;
  DBusMessage* reply = pending.Take();
  if (IsTimeout(reply)) {
    late = true;
    dbus_message_unref(reply);
    return nullptr;
  }
  return Judge(reply);
}

DBusMessage* Contact::Judge(DBusMessage* reply) {
  if (reply == nullptr || IsGone(reply)) {
    lost_ = true;
  } else if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR && ProcessGone(processId_)) {
    lost_ = true;
  }
  return reply;
}

gint ChildCountOf(Contact& contact, AtspiAccessible* accessible) {
  const AtspiObject* object = ATSPI_OBJECT(accessible);
  DBusConnection* bus = atspi_get_a11y_bus();
  if (bus == nullptr || object->app == nullptr || object->app->bus_name == nullptr || object->path == nullptr) return 0;
  PendingReply asked = AskChildCount(bus, {object->app->bus_name, object->path});
  return ReadIntProperty(contact.Receive(asked)).value_or(0);
}

void ForEachDesktopApplication(const std::function<bool(uint32_t, Ref<AtspiAccessible>)>& visit) {
  Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
  if (!desktop) return;
  // The desktop's requests go to the registry and the bus, which answer for
  // applications that do not.
  GError* error = nullptr;
  const gint count = atspi_accessible_get_child_count(desktop.get(), &error);
  if (error != nullptr) {
    g_error_free(error);
    return;
  }
  for (gint i = 0; i < count; ++i) {
    Ref<AtspiAccessible> application(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
    if (error != nullptr) {
      g_clear_error(&error);
      continue;
    }
    if (!application) continue;
    const guint owner = atspi_accessible_get_process_id(application.get(), &error);
    if (error != nullptr) {
      g_clear_error(&error);
      continue;
    }
    if (!visit(owner, std::move(application))) return;
  }
}

std::map<uint32_t, std::vector<Ref<AtspiAccessible>>> ApplicationsOf(const std::vector<uint32_t>& processIds) {
  std::map<uint32_t, std::vector<Ref<AtspiAccessible>>> applications;
  for (uint32_t processId : processIds) applications[processId];
  ForEachDesktopApplication([&applications](uint32_t owner, Ref<AtspiAccessible> application) {
    const auto asked = applications.find(owner);
    if (asked != applications.end()) asked->second.push_back(std::move(application));
    return true;
  });
  return applications;
}

bool BuildsContentWhenAsked(Contact& contact, AtspiAccessible* application) {
  return TakeText(contact.Ask([&](GError** error) { return atspi_accessible_get_toolkit_name(application, error); })) ==
         "Chromium";
}

void WakeWindow(Contact& contact, AtspiAccessible* window) {
  GHashTable* attributes =
      contact.Ask([&](GError** error) { return atspi_accessible_get_attributes(window, error); });
  if (attributes != nullptr) g_hash_table_unref(attributes);
}

void WakeWindows(Contact& contact, const std::vector<Ref<AtspiAccessible>>& applications) {
  for (const Ref<AtspiAccessible>& application : applications) {
    if (contact.Lost() || !BuildsContentWhenAsked(contact, application.get())) continue;
    const gint count = ChildCountOf(contact, application.get());
    for (gint i = 0; i < count && !contact.Lost(); ++i) {
      Ref<AtspiAccessible> window(contact.Ask(
          [&](GError** error) { return atspi_accessible_get_child_at_index(application.get(), i, error); }));
      if (window) WakeWindow(contact, window.get());
    }
  }
}

}  // namespace atspi
