// The per-environment instance of the quorvel-presence module: it owns the
// audio monitor and dispatches the module's methods. Each bridge defines its
// methods in a file of its own (addon_*.cc).
#pragma once

#include <napi.h>

#include <memory>

#include "audio_monitor.h"

class MeetingDetectionAddon final : public Napi::Addon<MeetingDetectionAddon> {
 public:
  MeetingDetectionAddon(Napi::Env env, Napi::Object exports);
  ~MeetingDetectionAddon();

 private:
  // Activity stream bridge.
  Napi::Value IsSupported(const Napi::CallbackInfo& info);
  Napi::Value Snapshot(const Napi::CallbackInfo& info);
  Napi::Value Start(const Napi::CallbackInfo& info);
  Napi::Value Stop(const Napi::CallbackInfo& info);
  // Permission bridge.
  Napi::Value GetPermissionStatusMethod(const Napi::CallbackInfo& info);
  Napi::Value RequestPermissionMethod(const Napi::CallbackInfo& info);
  // Application and window queries bridge.
  Napi::Value GetRunningAppsMethod(const Napi::CallbackInfo& info);
  Napi::Value GetWindowsMethod(const Napi::CallbackInfo& info);
  // Accessibility tree bridge.
  Napi::Value GetAccessibilityTreeMethod(const Napi::CallbackInfo& info);

  const std::unique_ptr<AudioMonitor> monitor;
};
