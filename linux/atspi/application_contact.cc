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

}  // namespace

std::string TakeText(gchar* text) {
  if (text == nullptr) return std::string();
  std::string copy(text);
  g_free(text);
  return copy;
}

void Contact::Note(Clock::duration took, bool errorSet, bool* failed) {
  if (took >= kTimedOut) lost_ = true;
  if (errorSet) {
    if (failed != nullptr) *failed = true;
    if (ProcessGone(processId_)) lost_ = true;
  }
}

DBusMessage* Contact::Receive(PendingReply& pending) {
  if (lost_ || !pending.Sent()) return nullptr;
  const auto started = Clock::now();
  DBusMessage* reply = pending.Take();
  const bool failed = reply == nullptr || dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR;
  Note(Clock::now() - started, failed, nullptr);
  if (IsTimeout(reply) || IsGone(reply)) lost_ = true;
  return reply;
}

std::map<uint32_t, std::vector<Ref<AtspiAccessible>>> ApplicationsOf(const std::vector<uint32_t>& processIds) {
  std::map<uint32_t, std::vector<Ref<AtspiAccessible>>> applications;
  for (uint32_t processId : processIds) applications[processId];
  Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
  if (!desktop) return applications;
  // The desktop's requests go to the registry and the bus, which answer for
  // applications that do not.
  GError* error = nullptr;
  const gint count = atspi_accessible_get_child_count(desktop.get(), &error);
  if (error != nullptr) {
    g_error_free(error);
    return applications;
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
    const auto asked = applications.find(owner);
    if (asked != applications.end()) asked->second.push_back(std::move(application));
  }
  return applications;
}

}  // namespace atspi
