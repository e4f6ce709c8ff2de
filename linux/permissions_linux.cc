// Permissions on Linux, one rule per kind (the table is in the README):
//   systemAudio      not-required: native processes need no consent to
//                    capture through the audio server
//   screenRecording  not-required with an X display (X11 lets any client
//                    read the screen); unknown without one
//   accessibility    denied while the accessibility bus does not answer;
//                    while it does, granted when the session's switch
//                    (IsEnabled or ScreenReaderEnabled) is on or cannot be
//                    read (only AT_SPI_BUS_ADDRESS names the bus), and
//                    not-determined while it is off
// Nothing here asks the user. An accessibility request switches IsEnabled on,
// as a screen reader does, and answers with the status read right after; the
// other requests answer with the status at once.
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
