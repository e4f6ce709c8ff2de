#include "accessible_applications.h"

#include <unistd.h>

#include <set>

#include "application_contact.h"

namespace atspi {

std::vector<AccessibleApplication> ListAccessibleApplications(Clock::time_point callStarted, Clock::time_point deadline) {
  std::vector<AccessibleApplication> found;
  Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
  if (!desktop) return found;
  // The desktop's requests go to the registry and the bus, which answer for
  // applications that do not.
  GError* error = nullptr;
  const gint count = atspi_accessible_get_child_count(desktop.get(), &error);
  if (error != nullptr) {
    g_error_free(error);
    return found;
  }
  const uint32_t self = static_cast<uint32_t>(getpid());
  std::set<uint32_t> listed;
  for (gint i = 0; i < count && Clock::now() < deadline; ++i) {
    Ref<AtspiAccessible> application(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
    if (error != nullptr) {
      g_clear_error(&error);
      continue;
    }
    if (!application) continue;
    const guint processId = atspi_accessible_get_process_id(application.get(), &error);
    if (error != nullptr) {
      g_clear_error(&error);
      continue;
    }
    if (processId == 0 || processId == self || listed.count(processId) != 0) continue;
    Contact contact(processId, callStarted);
    if (ChildCountOf(contact, application.get()) <= 0) continue;
    std::string name =
        TakeText(contact.Ask([&](GError** failed) { return atspi_accessible_get_name(application.get(), failed); }));
    listed.insert(processId);
    found.push_back(AccessibleApplication{processId, std::move(name)});
  }
  return found;
}

}  // namespace atspi
