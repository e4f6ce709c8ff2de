// The window manager's managed top-level windows, read from the X server in
// one pipelined batch: who owns each (the server's own record of the client
// process, not what the window claims), its title, its class and whether it
// is an application's main window in the taskbar's sense.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace x11 {

// How long one read may wait on the X server, connecting included: it runs
// on the JavaScript thread for getRunningApps, so a server that accepts
// connections and answers nothing (a stopped one) costs this, never a hang.
constexpr std::chrono::milliseconds kServerAnswerLimit{500};

struct ClientWindow {
  uint32_t processId = 0;  // 0 when the server could not tell
  std::string title;       // _NET_WM_NAME, else WM_NAME, as UTF-8; may be empty
  std::string className;   // the class half of WM_CLASS; may be empty
  // A normal, untyped or parentless dialog window that does not skip the
  // taskbar: what makes its process a regular application.
  bool regular = false;
};

// The client list in the window manager's order (_NET_CLIENT_LIST, oldest
// first); an empty list when no EWMH window manager runs. No list at all when
// the display cannot be reached or the server did not answer within
// kServerAnswerLimit. Never waits on an application: only the X server
// answers these requests.
std::optional<std::vector<ClientWindow>> ReadClientWindows();

// Whether the display's root window holds a property of that name (false
// when the display cannot be reached or does not answer in time).
bool RootHasProperty(const char* name);

}  // namespace x11
