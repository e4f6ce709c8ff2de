// The three privacy permissions the application needs: their status now, and
// asking the system for them.
#pragma once

#include <cstdint>
#include <functional>

enum class PermissionKind : int32_t {
  SystemAudio = 0,
  ScreenRecording = 1,
  Accessibility = 2,
};

enum class PermissionStatus : int32_t {
  Granted = 0,
  Denied = 1,
  NotDetermined = 2,
  NotRequired = 3,  // never produced here; the JavaScript side has a word for it
  Unknown = 4,
};

// Called at most once with the status, on any thread. Screen recording and
// accessibility answer before RequestPermission returns; system audio answers
// when the consent service completes, or at once with Unknown when it cannot
// be asked. A request the service never answers destroys the callback
// without calling it.
using PermissionCallback = std::function<void(PermissionStatus)>;

PermissionStatus GetPermissionStatus(PermissionKind kind);
void RequestPermission(PermissionKind kind, PermissionCallback callback);
