// The machine's processes: proc_pidinfo's BSD record (the process and its
// parent) and libSystem's undocumented responsibility lookup, which dlsym
// finds in the default namespace when the machine offers it.
#include <errno.h>

#include <cstring>
#include <map>
#include <mutex>

#include "macsim/libproc.h"
#include "macsim_control/processes.h"
#include "processes.h"
#include "reset.h"

namespace {

using macsim::control::processes::ProcessSpec;

std::mutex g_mutex;
std::map<pid_t, ProcessSpec> g_processes;  // guarded by g_mutex
bool g_lookupPresent = true;               // guarded by g_mutex
long g_lookupCount = 0;                    // guarded by g_mutex

const bool g_registered = macsim::RegisterReset([] {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_processes.clear();
  g_lookupPresent = true;
  g_lookupCount = 0;
});

// As on a Mac: the responsible process's id, the process's own when nothing
// else is responsible for it, -1 (errno ESRCH) when no such process runs.
pid_t ResponsibleFor(pid_t pid) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_lookupCount;
  auto found = g_processes.find(pid);
  if (found == g_processes.end()) {
    errno = ESRCH;
    return -1;
  }
  return found->second.responsiblePid.value_or(pid);
}

}  // namespace

extern "C" int macsim_proc_pidinfo(int pid, int flavor, uint64_t /*arg*/, void* buffer, int buffersize) {
  const bool full = flavor == PROC_PIDTBSDINFO;
  const bool brief = flavor == PROC_PIDT_SHORTBSDINFO;
  const int size = full ? static_cast<int>(sizeof(proc_bsdinfo)) : static_cast<int>(sizeof(proc_bsdshortinfo));
  if ((!full && !brief) || buffer == nullptr || buffersize < size) {
    errno = EINVAL;
    return 0;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  auto found = g_processes.find(pid);
  if (found == g_processes.end()) {
    errno = ESRCH;
    return 0;
  }
  const uint32_t parent = static_cast<uint32_t>(found->second.parentPid);
  if (full) {
    // Only the same user (or root) may read another process's full record.
    if (found->second.otherUser) {
      errno = EPERM;
      return 0;
    }
    proc_bsdinfo info{};
    info.pbi_pid = static_cast<uint32_t>(pid);
    info.pbi_ppid = parent;
    std::memcpy(buffer, &info, sizeof info);
  } else {
    proc_bsdshortinfo info{};
    info.pbsi_pid = static_cast<uint32_t>(pid);
    info.pbsi_ppid = parent;
    std::memcpy(buffer, &info, sizeof info);
  }
  return size;
}

namespace macsim {

void* DefaultNamespaceSymbol(const char* symbol) {
  if (symbol == nullptr || std::strcmp(symbol, "responsibility_get_pid_responsible_for_pid") != 0) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_lookupPresent ? reinterpret_cast<void*>(&ResponsibleFor) : nullptr;
}

}  // namespace macsim

namespace macsim::control::processes {

void SetProcess(const ProcessSpec& description) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_processes[description.pid] = description;
}

void RemoveProcess(pid_t pid) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_processes.erase(pid);
}

void SetResponsibilityLookupPresent(bool present) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lookupPresent = present;
}

long ResponsibilityLookupCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_lookupCount;
}

}  // namespace macsim::control::processes
