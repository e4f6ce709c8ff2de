// Running applications and window titles from the X server (the window
// manager's client list), document addresses through AT-SPI while the
// session's accessibility switch is not off. Applications the X server does
// not list (native Wayland ones, or all of them without an X server) come
// from AT-SPI alone: their process, their windows' titles and addresses.
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "accessibility_bus.h"
#include "atspi/accessible_applications.h"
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

// One listed X window of a process, with where it lies on the screen.
struct ListedWindow {
  AppWindow* window;
  const x11::ClientWindow* client;
};

// Whether the frame an application tells for its window is where that X
// window lies: its own area (Chromium, Firefox, GTK drawing its own
// decoration) or its area with the window manager's decoration (GTK under a
// decorating window manager). Both sides tell whole pixels and agreed to the
// pixel wherever measured, so the match is exact: a tolerance would pair
// windows cascaded a few pixels apart.
bool SamePlace(const x11::ClientWindow& client, const std::optional<AccessibilityFrame>& frame) {
  if (!frame || !client.area) return false;
  auto equals = [&frame](const std::optional<x11::ScreenRect>& rect) {
    return rect && frame->x == rect->x && frame->y == rect->y && frame->width == rect->width &&
           frame->height == rect->height;
  };
  return equals(client.area) || equals(client.decorated);
}

// Gives each X window of one process the address of the AT-SPI window that
// is the same window. The two sides share no id, so a window is known first
// by its place on the screen (one X window and one AT-SPI window in the same
// place, and no other of either there), then by its title when one is the
// same on both sides, and last by being the only one left on each side: a
// browser's accessible title may differ from its X title ("... - Audio
// playing - Chromium" while it plays), and two windows may share a title.
void AssignAddresses(const std::vector<ListedWindow>& windows, std::vector<atspi::WindowDocument>& documents) {
  std::vector<bool> used(documents.size(), false);
  std::vector<bool> placed(windows.size(), false);
  auto pair = [&](size_t window, size_t document) {
    placed[window] = used[document] = true;
    windows[window].window->url = std::move(documents[document].url);
  };

  // Which AT-SPI windows lie where each X window lies, and how many lie there.
  std::vector<std::vector<bool>> samePlace(windows.size(), std::vector<bool>(documents.size(), false));
  std::vector<size_t> documentsThere(windows.size(), 0);
  std::vector<size_t> windowsThere(documents.size(), 0);
  for (size_t w = 0; w < windows.size(); ++w) {
    for (size_t d = 0; d < documents.size(); ++d) {
      if (!SamePlace(*windows[w].client, documents[d].frame)) continue;
      samePlace[w][d] = true;
      ++documentsThere[w];
      ++windowsThere[d];
    }
  }
  for (size_t w = 0; w < windows.size(); ++w) {
    for (size_t d = 0; d < documents.size(); ++d) {
      if (samePlace[w][d] && documentsThere[w] == 1 && windowsThere[d] == 1) pair(w, d);
    }
  }

  for (size_t w = 0; w < windows.size(); ++w) {
    for (size_t d = 0; d < documents.size() && !placed[w]; ++d) {
      if (!used[d] && documents[d].title == windows[w].window->title) pair(w, d);
    }
  }

  std::vector<size_t> windowsLeft;
  std::vector<size_t> documentsLeft;
  for (size_t w = 0; w < windows.size(); ++w) {
    if (!placed[w]) windowsLeft.push_back(w);
  }
  for (size_t d = 0; d < documents.size(); ++d) {
    if (!used[d]) documentsLeft.push_back(d);
  }
  if (windowsLeft.size() == 1 && documentsLeft.size() == 1) pair(windowsLeft.front(), documentsLeft.front());
}

// How long listing the applications may ask the accessibility bus: the
// call answers on the JavaScript thread.
constexpr std::chrono::milliseconds kApplicationListBudget{500};

// The applications on the accessibility bus with windows, or none while the
// session's switch is off or no bus answers.
std::vector<atspi::AccessibleApplication> AccessibleApplications() {
  if (ReadAccessibilitySwitch() == AccessibilitySwitch::kOff) return {};
  const atspi::Clock::time_point deadline = atspi::Clock::now() + kApplicationListBudget;
  auto found = std::make_shared<std::vector<atspi::AccessibleApplication>>();
  auto task = [found, deadline] { *found = atspi::ListAccessibleApplications(deadline); };
  if (atspi::RunTask(task, system_access_linux::WaitLimit(deadline)) != atspi::TaskOutcome::kDone) return {};
  return std::move(*found);
}

}  // namespace

std::vector<RunningApp> GetRunningApps() {
  std::vector<RunningApp> apps;
  std::set<uint32_t> listed;
  std::set<uint32_t> onX;  // processes with any X window, regular or not
  if (const std::optional<std::vector<x11::ClientWindow>> windows = x11::ReadClientWindows()) {
    for (const x11::ClientWindow& window : *windows) {
      onX.insert(window.processId);
      if (!window.regular || window.processId == 0 || window.processId > INT32_MAX) continue;
      if (!listed.insert(window.processId).second) continue;
      std::string name = window.className.empty() ? ExecutableName(window.processId) : window.className;
      if (name.empty()) continue;
      apps.push_back(RunningApp{static_cast<int32_t>(window.processId), std::move(name)});
    }
  }
  // Then those only the accessibility bus knows, in its order: the X
  // server's word on a process it lists (not regular, say) stands.
  for (atspi::AccessibleApplication& application : AccessibleApplications()) {
    if (application.processId > INT32_MAX || onX.count(application.processId) != 0) continue;
    if (!listed.insert(application.processId).second) continue;
    std::string name = application.name.empty() ? ExecutableName(application.processId) : std::move(application.name);
    if (name.empty()) continue;
    apps.push_back(RunningApp{static_cast<int32_t>(application.processId), std::move(name)});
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
  // While the session's accessibility switch is off, applications are not
  // asked for their documents, as a Mac without trust reads none. Without
  // an X server, and without accessibility (switched off, or no bus to
  // reach), nothing can tell a window: no access, as on a Mac.
  const bool accessibility = ReadAccessibilitySwitch() != AccessibilitySwitch::kOff;
  if (!clients && (!accessibility || !AccessibilityBusReachable())) return std::nullopt;
  const std::set<uint32_t> ids(processIds.begin(), processIds.end());

  // Each process's X windows in the window manager's order.
  std::map<uint32_t, std::vector<ListedWindow>> xWindows;
  std::vector<AppWindow> listed;  // the X windows, in ascending id order
  std::vector<const x11::ClientWindow*> clientOf;
  // A reference, never a copy: the windows point into this list.
  static const std::vector<x11::ClientWindow> kNoClients;
  const std::vector<x11::ClientWindow>& clientList = clients ? *clients : kNoClients;
  for (uint32_t id : ids) {
    for (const x11::ClientWindow& client : clientList) {
      // A window whose owner the server could not tell belongs to no id, not to 0.
      if (client.processId != 0 && client.processId == id && !client.title.empty()) {
        listed.push_back(AppWindow{id, client.title, ""});
        clientOf.push_back(&client);
      }
    }
  }
  for (size_t i = 0; i < listed.size(); ++i) xWindows[listed[i].processId].push_back(ListedWindow{&listed[i], clientOf[i]});

  // Every process is asked: those with X windows for their addresses, the
  // others for windows the X server does not know (native Wayland ones).
  std::map<uint32_t, std::vector<atspi::WindowDocument>> documents;
  if (accessibility && !ids.empty() && !system_access_linux::OutOfTime(deadline)) {
    auto read = std::make_shared<std::map<uint32_t, std::vector<atspi::WindowDocument>>>();
    const std::vector<uint32_t> asked(ids.begin(), ids.end());
    // A read that waited out its budget behind other reads asks nothing.
    auto task = [read, asked, deadline] {
      if (!system_access_linux::OutOfTime(deadline)) {
        *read = atspi::ReadDocumentAddresses(asked, system_access_linux::CallStartOf(deadline), deadline);
      }
    };
    // Without an accessibility bus, or past the wait, the titles stand alone.
    if (atspi::RunTask(task, system_access_linux::WaitLimit(deadline)) == atspi::TaskOutcome::kDone) {
      documents = std::move(*read);
    }
  }
  for (auto& [processId, processDocuments] : documents) {
    auto found = xWindows.find(processId);
    if (found != xWindows.end()) AssignAddresses(found->second, processDocuments);
  }

  // Processes in ascending id order: each one's X windows, else its windows
  // as the accessibility bus tells them, in the application's order.
  std::vector<AppWindow> windows;
  for (uint32_t id : ids) {
    if (xWindows.count(id) != 0) {
      for (const ListedWindow& window : xWindows[id]) windows.push_back(std::move(*window.window));
      continue;
    }
    auto told = documents.find(id);
    if (told == documents.end()) continue;
    for (atspi::WindowDocument& document : told->second) {
      windows.push_back(AppWindow{id, std::move(document.title), std::move(document.url)});
    }
  }
  return windows;
}
