// Running applications and window titles from the X server (the window
// manager's client list), document addresses through AT-SPI while the
// session's accessibility switch is not off.
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "accessibility_bus.h"
#include "atspi/document_addresses.h"
#include "system_access.h"
#include "system_access_linux.h"
#include "x11/client_windows.h"

namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The executable's name, in full (/proc/PID/comm would cut it to 15
// characters): the file it runs, else the first word of its command line.
std::string ExecutableName(uint32_t processId) {
  const std::string proc = "/proc/" + std::to_string(processId);
  char target[4096];
  const ssize_t length = readlink((proc + "/exe").c_str(), target, sizeof target - 1);
  if (length > 0) {
    std::string path(target, static_cast<size_t>(length));
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
      path.resize(path.size() - deleted.size());
    }
    return BaseName(path);
  }
  std::ifstream commandLine(proc + "/cmdline", std::ios::binary);
  std::string first;
  std::getline(commandLine, first, '\0');
  return BaseName(first);
}

// Gives each X window of one process the address of the AT-SPI window that
// is the same window. The two sides share no id, so a window is known by its
// title when one is the same on both sides, and otherwise by being the only
// one left on each side: a browser's accessible title may differ from its X
// title ("... - Audio playing - Chromium" while it plays).
void AssignAddresses(std::vector<AppWindow*>& windows, std::vector<atspi::WindowDocument>& documents) {
  std::vector<bool> used(documents.size(), false);
  std::vector<AppWindow*> unmatched;
  for (AppWindow* window : windows) {
    bool matched = false;
    for (size_t i = 0; i < documents.size() && !matched; ++i) {
      if (used[i] || documents[i].title != window->title) continue;
      used[i] = matched = true;
      window->url = std::move(documents[i].url);
    }
    if (!matched) unmatched.push_back(window);
  }
  std::vector<size_t> left;
  for (size_t i = 0; i < documents.size(); ++i) {
    if (!used[i]) left.push_back(i);
  }
  if (unmatched.size() == 1 && left.size() == 1) unmatched.front()->url = std::move(documents[left.front()].url);
}

}  // namespace

std::vector<RunningApp> GetRunningApps() {
  std::vector<RunningApp> apps;
  const std::optional<std::vector<x11::ClientWindow>> windows = x11::ReadClientWindows();
  if (!windows) return apps;
  std::set<uint32_t> listed;
  for (const x11::ClientWindow& window : *windows) {
    if (!window.regular || window.processId == 0 || window.processId > INT32_MAX) continue;
    if (!listed.insert(window.processId).second) continue;
    std::string name = window.className.empty() ? ExecutableName(window.processId) : window.className;
    if (name.empty()) continue;
    apps.push_back(RunningApp{static_cast<int32_t>(window.processId), std::move(name)});
  }
  return apps;
}

ReadDeadline StartReadBudget() {
  const auto deadline = atspi::Clock::now() + system_access_linux::kReadBudget;
  return ReadDeadline{static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count())};
}

std::optional<std::vector<AppWindow>> GetWindows(const std::vector<uint32_t>& processIds, ReadDeadline budget) {
  const atspi::Clock::time_point deadline = system_access_linux::DeadlineOf(budget);
  const std::optional<std::vector<x11::ClientWindow>> clients = x11::ReadClientWindows();
  if (!clients) return std::nullopt;
  std::vector<AppWindow> windows;
  const std::set<uint32_t> ids(processIds.begin(), processIds.end());
  if (ids.empty()) return windows;

  // Processes in ascending id order, each one's windows in the window
  // manager's order.
  for (uint32_t id : ids) {
    for (const x11::ClientWindow& client : *clients) {
      // A window whose owner the server could not tell belongs to no id, not to 0.
      if (client.processId != 0 && client.processId == id && !client.title.empty()) {
        windows.push_back(AppWindow{id, client.title, ""});
      }
    }
  }
  if (windows.empty()) return windows;

  std::vector<uint32_t> withWindows;
  for (const AppWindow& window : windows) {
    if (withWindows.empty() || withWindows.back() != window.processId) withWindows.push_back(window.processId);
  }
  auto documents = std::make_shared<std::map<uint32_t, std::vector<atspi::WindowDocument>>>();
  // A read that waited out its budget behind other reads asks nothing.
  auto task = [documents, withWindows, deadline] {
    if (!system_access_linux::OutOfTime(deadline)) *documents = atspi::ReadDocumentAddresses(withWindows, deadline);
  };
  // While the session's accessibility switch is off, applications are not
  // asked for their documents, as a Mac without trust reads none.
  if (ReadAccessibilitySwitch() == AccessibilitySwitch::kOff) return windows;
  if (system_access_linux::OutOfTime(deadline)) return windows;
  // Without an accessibility bus, or past the wait, the titles stand alone.
  if (atspi::RunTask(task, system_access_linux::WaitLimit(deadline)) != atspi::TaskOutcome::kDone) return windows;
  for (auto& [processId, processDocuments] : *documents) {
    std::vector<AppWindow*> ofProcess;
    for (AppWindow& window : windows) {
      if (window.processId == processId) ofProcess.push_back(&window);
    }
    AssignAddresses(ofProcess, processDocuments);
  }
  return windows;
}
