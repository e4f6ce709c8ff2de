// A process's parent (proc_pidinfo's short BSD record) and the process the system holds
// responsible for it. Helpers that the system starts on an application's
// behalf have launchd as their parent and belong to the application only as
// their responsible process. The system has no public call for that; libSystem's
// lookup is found at run time and its answer used only when it names an
// application. Without it, parents alone decide.
#include <platform/dlfcn.h>
#include <platform/libproc.h>

#include <sys/types.h>

#include <cstdint>

#include "owning_apps.h"

namespace {

using ResponsibleLookup = pid_t (*)(pid_t);

ResponsibleLookup Responsible() {
  // Looked up once: the images a process has loaded do not change under it.
  static const ResponsibleLookup lookup =
      reinterpret_cast<ResponsibleLookup>(dlsym(RTLD_DEFAULT, "responsibility_get_pid_responsible_for_pid"));
  return lookup;
}

}  // namespace

std::optional<ProcessLinks> ReadProcessLinks(uint32_t processId) {
  if (processId == 0 || processId > INT32_MAX) return std::nullopt;
  const pid_t pid = static_cast<pid_t>(processId);
  // The short record: the full one (PROC_PIDTBSDINFO) is refused for another
  // user's process unless this one runs as root.
  struct proc_bsdshortinfo info {};
  if (proc_pidinfo(pid, PROC_PIDT_SHORTBSDINFO, 0, &info, sizeof info) != static_cast<int>(sizeof info)) {
    return std::nullopt;
  }
  ProcessLinks links;
  links.parentId = info.pbsi_ppid;
  if (ResponsibleLookup lookup = Responsible()) {
    const pid_t responsible = lookup(pid);
    if (responsible > 0) links.responsibleId = static_cast<uint32_t>(responsible);
  }
  return links;
}
