// Registration of quorvel-presence: one MeetingDetectionAddon per JavaScript
// environment, its methods defined on the exports object in a fixed order.
#include "addon.h"

MeetingDetectionAddon::MeetingDetectionAddon(Napi::Env, Napi::Object exports) : monitor(CreateAudioMonitor()) {
  DefineAddon(exports, {
                           InstanceMethod<&MeetingDetectionAddon::IsSupported>("isSupported"),
                           InstanceMethod<&MeetingDetectionAddon::Snapshot>("snapshot"),
                           InstanceMethod<&MeetingDetectionAddon::GetPermissionStatusMethod>("getPermissionStatus"),
                           InstanceMethod<&MeetingDetectionAddon::RequestPermissionMethod>("requestPermission"),
                           InstanceMethod<&MeetingDetectionAddon::GetRunningAppsMethod>("getRunningApps"),
                           InstanceMethod<&MeetingDetectionAddon::GetWindowsMethod>("getWindows"),
                           InstanceMethod<&MeetingDetectionAddon::GetAccessibilityTreeMethod>("getAccessibilityTree"),
                       });
}

// Runs as the instance finalizer when the host tears the environment down.
MeetingDetectionAddon::~MeetingDetectionAddon() = default;

NODE_API_ADDON(MeetingDetectionAddon)
