// Permissions on Linux, one rule per kind (the table is in the README):
//   systemAudio      not-required: native processes need no consent to
//                    capture through the audio server
//   screenRecording  on a Wayland session, not-determined while the desktop
//                    portal (org.freedesktop.portal.Desktop) is there to
//                    ask the user (nothing here asks it), unknown without
//                    it: the compositor lets no client read the screen,
//                    XWayland's root window included; elsewhere not-required
//                    with an X display (X11 lets any client read the screen),
//                    unknown without one
//   accessibility    denied while the accessibility bus does not answer;
//                    while it does, granted when the session's switch
//                    (IsEnabled or ScreenReaderEnabled) is on or cannot be
//                    read (only AT_SPI_BUS_ADDRESS names the bus), and
//                    not-determined while it is off
// Nothing here asks the user. An accessibility request switches IsEnabled on,
// as a screen reader does, and answers with the status read right after; the
// other requests answer with the status at once.
#include <cstdlib>
#include <cstring>

#include "accessibility_bus.h"
#include "permissions.h"

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// A Wayland session, whether or not XWayland gives it a DISPLAY too.
bool IsWaylandSession() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return IsSet("WAYLAND_DISPLAY") || (type != nullptr && std::strcmp(type, "wayland") == 0);
}

PermissionStatus ScreenRecordingStatus() {
  if (IsWaylandSession()) {
    return SessionServiceAvailable("org.freedesktop.portal.Desktop") ? PermissionStatus::NotDetermined
                                                                      : PermissionStatus::Unknown;
  }
  return IsSet("DISPLAY") ? PermissionStatus::NotRequired : PermissionStatus::Unknown;
}

}  // namespace

PermissionStatus GetPermissionStatus(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::SystemAudio:
      return PermissionStatus::NotRequired;
    case PermissionKind::ScreenRecording:
      return ScreenRecordingStatus();
    case PermissionKind::Accessibility:
      if (!AccessibilityBusReachable()) return PermissionStatus::Denied;
      return ReadAccessibilitySwitch() == AccessibilitySwitch::kOff ? PermissionStatus::NotDetermined
                                                                    : PermissionStatus::Granted;
  }
  return PermissionStatus::Unknown;
}

void RequestPermission(PermissionKind kind, PermissionCallback callback) {
  if (kind == PermissionKind::Accessibility && ReadAccessibilitySwitch() == AccessibilitySwitch::kOff) {
    SwitchAccessibilityOn();
  }
  callback(GetPermissionStatus(kind));
}
