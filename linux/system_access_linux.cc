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
  std::vector<const x11::ClientWindow*> clientOf;  // each window's X window
  const std::set<uint32_t> ids(processIds.begin(), processIds.end());
  if (ids.empty()) return windows;

  // Processes in ascending id order, each one's windows in the window
  // manager's order.
  for (uint32_t id : ids) {
    for (const x11::ClientWindow& client : *clients) {
      // A window whose owner the server could not tell belongs to no id, not to 0.
      if (client.processId != 0 && client.processId == id && !client.title.empty()) {
        windows.push_back(AppWindow{id, client.title, ""});
        clientOf.push_back(&client);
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
    if (!system_access_linux::OutOfTime(deadline)) {
      *documents = atspi::ReadDocumentAddresses(withWindows, system_access_linux::CallStartOf(deadline), deadline);
    }
  };
  // While the session's accessibility switch is off, applications are not
  // asked for their documents, as a Mac without trust reads none.
  if (ReadAccessibilitySwitch() == AccessibilitySwitch::kOff) return windows;
  if (system_access_linux::OutOfTime(deadline)) return windows;
  // Without an accessibility bus, or past the wait, the titles stand alone.
  if (atspi::RunTask(task, system_access_linux::WaitLimit(deadline)) != atspi::TaskOutcome::kDone) return windows;
  for (auto& [processId, processDocuments] : *documents) {
    std::vector<ListedWindow> ofProcess;
    for (size_t i = 0; i < windows.size(); ++i) {
      if (windows[i].processId == processId) ofProcess.push_back(ListedWindow{&windows[i], clientOf[i]});
    }
    AssignAddresses(ofProcess, processDocuments);
  }
  return windows;
}
