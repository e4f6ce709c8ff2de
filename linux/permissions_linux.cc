// Permissions on Linux, one rule per kind (the table is in the README):
//   systemAudio      not-required: native processes need no consent to
//                    capture through the audio server
//   screenRecording  not-required with an X display (X11 lets any client
//                    read the screen); unknown without one
//   accessibility    granted while the accessibility bus answers, denied
//                    while it does not
// Nothing here asks the user or changes a setting, so a request answers with
// the status at once.
#include <cstdlib>

#include "accessibility_bus.h"
#include "permissions.h"

namespace {

bool HasXDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && display[0] != '\0';
}

}  // namespace

PermissionStatus GetPermissionStatus(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::SystemAudio:
      return PermissionStatus::NotRequired;
    case PermissionKind::ScreenRecording:
      return HasXDisplay() ? PermissionStatus::NotRequired : PermissionStatus::Unknown;
    case PermissionKind::Accessibility:
      return AccessibilityBusReachable() ? PermissionStatus::Granted : PermissionStatus::Denied;
  }
  return PermissionStatus::Unknown;
}

void RequestPermission(PermissionKind kind, PermissionCallback callback) { callback(GetPermissionStatus(kind)); }
