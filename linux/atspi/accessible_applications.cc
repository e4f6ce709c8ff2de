#include "accessible_applications.h"

#include <unistd.h>

#include <set>

#include "application_contact.h"

namespace atspi {

std::vector<AccessibleApplication> ListAccessibleApplications(Clock::time_point deadline) {
  std::vector<AccessibleApplication> found;
  const uint32_t self = static_cast<uint32_t>(getpid());
  std::set<uint32_t> listed;
  ForEachDesktopApplication([&](uint32_t processId, Ref<AtspiAccessible> application) {
    if (processId == 0 || processId == self || listed.count(processId) != 0) return Clock::now() < deadline;
    // As a call that began when the remembered time-outs did: each counts.
    Contact contact(processId, Clock::now() - kUnansweredKept);
    if (ChildCountOf(contact, application.get()) > 0) {
      std::string name =
          TakeText(contact.Ask([&](GError** failed) { return atspi_accessible_get_name(application.get(), failed); }));
      listed.insert(processId);
      found.push_back(AccessibleApplication{processId, std::move(name)});
    }
    return Clock::now() < deadline;
  });
  return found;
}

}  // namespace atspi
