// The window manager's managed top-level windows, read from the X server in
// one pipelined batch: who owns each (the server's own record of the client
// process, not what the window claims), its title, its class, whether it
// is an application's main window in the taskbar's sense, and where it lies
// on the screen.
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

// A rectangle in the root window's coordinates.
struct ScreenRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const ScreenRect& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
};

struct ClientWindow {
  uint32_t processId = 0;  // 0 when the server could not tell
  std::string title;       // _NET_WM_NAME, else WM_NAME, as UTF-8; may be empty
  std::string className;   // the class half of WM_CLASS; may be empty
  // A normal, untyped or parentless dialog window that does not skip the
  // taskbar: what makes its process a regular application.
  bool regular = false;
  // Where the window lies on the screen: its own area, and that area with
  // the decoration the window manager draws around it (grown by
  // _NET_FRAME_EXTENTS; the same area when it tells none). Toolkits tell
  // accessibility clients one or the other as the window's frame. Absent
  // when the server could not tell (the window went away meanwhile).
  std::optional<ScreenRect> area;
  std::optional<ScreenRect> decorated;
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
// The text of that property of the root window (at most 4 KiB of it); none
// when it is not there or the display cannot tell in time.
std::optional<std::string> RootTextProperty(const char* name);

}  // namespace x11
