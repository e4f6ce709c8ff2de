// Permission status and requests on macOS. Screen recording and accessibility
// have direct checks that settle "granted"; everything else comes from the
// consent service's preflight, whose framework is private and so is loaded at
// run time rather than linked.
#include "permissions_mac.h"

#include <platform/autorelease_pool.h>
#include <platform/ApplicationServices.h>
#include <platform/CoreGraphics.h>
#include <platform/dlfcn.h>

#include <memory>
#include <utility>

#include "audio_properties_mac.h"
#include "permissions.h"

namespace {

constexpr char kTccFrameworkPath[] = "/System/Library/PrivateFrameworks/TCC.framework/Versions/A/TCC";
constexpr int kPreflightAllowed = 0;
constexpr int kPreflightNotDetermined = 2;

// The consent service's name for each kind, indexed by the kind.
CFStringRef ServiceName(PermissionKind kind) {
  static const CFStringRef kServiceNames[] = {
      CFSTR("kTCCServiceAudioCapture"),
      CFSTR("kTCCServiceScreenCapture"),
      CFSTR("kTCCServiceAccessibility"),
  };
  return kServiceNames[static_cast<int32_t>(kind)];
}

TccFunctions LoadTcc() {
  TccFunctions functions;
  void* framework = dlopen(kTccFrameworkPath, RTLD_LAZY);
  if (framework == nullptr) return functions;
  // Never closed: the entry points are used for the life of the process.
  functions.preflight = reinterpret_cast<TCCAccessPreflightFunction>(dlsym(framework, "TCCAccessPreflight"));
  functions.request = reinterpret_cast<TCCAccessRequestFunction>(dlsym(framework, "TCCAccessRequest"));
  return functions;
}

// A preflight result as a status. Only system audio is granted by the
// service; the other two are granted only by their direct checks.
PermissionStatus ConsentStatus(PermissionKind kind, int result) {
  if (result == kPreflightNotDetermined) return PermissionStatus::NotDetermined;
  if (result == kPreflightAllowed && kind == PermissionKind::SystemAudio) return PermissionStatus::Granted;
  return PermissionStatus::Denied;
}

PermissionStatus PreflightStatus(PermissionKind kind) {
  // Before macOS 14.2 there is no system-audio consent: whatever the service
  // answers for it stands for nothing.
  if (kind == PermissionKind::SystemAudio && !audio_properties::HasProcessObjectList()) {
    return PermissionStatus::Unknown;
  }
  const TccFunctions& tcc = Tcc();
  if (tcc.preflight == nullptr) return PermissionStatus::Unknown;
  return ConsentStatus(kind, tcc.preflight(ServiceName(kind), nullptr));
}

// Asks for trust with the system's prompt; the answer is read right after,
// without waiting for the user.
PermissionStatus RequestAccessibility() {
  const void* keys[] = {kAXTrustedCheckOptionPrompt};
  const void* values[] = {kCFBooleanTrue};
  CFDictionaryRef options = CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                               &kCFTypeDictionaryValueCallBacks);
  AXIsProcessTrustedWithOptions(options);
  if (options != nullptr) CFRelease(options);
  return AXIsProcessTrusted() ? PermissionStatus::Granted : PreflightStatus(PermissionKind::Accessibility);
}

PermissionStatus RequestScreenRecording() {
  CGRequestScreenCaptureAccess();
  return CGPreflightScreenCaptureAccess() ? PermissionStatus::Granted
                                          : PreflightStatus(PermissionKind::ScreenRecording);
}

// The service may copy the handler and release the copies on its own
// threads; the callback lives as long as any copy does, and goes with the last.
void RequestSystemAudio(PermissionCallback callback) {
  const TccFunctions& tcc = Tcc();
  if (tcc.request == nullptr || !audio_properties::HasProcessObjectList()) {
    callback(PermissionStatus::Unknown);
    return;
  }
  auto holder = std::make_shared<const PermissionCallback>(std::move(callback));
  const TCCAccessRequestCompletion handler = [holder = std::move(holder)](Boolean) {
    // What the service passes is not trusted: a fresh preflight is the answer.
    (*holder)(PreflightStatus(PermissionKind::SystemAudio));
  };
  CallTCCAccessRequest(tcc.request, ServiceName(PermissionKind::SystemAudio), nullptr, handler);
}

}  // namespace

const TccFunctions& Tcc() {
  static const TccFunctions functions = LoadTcc();
  return functions;
}

PermissionStatus GetPermissionStatus(PermissionKind kind) {
  // Called on the JavaScript thread, which drains no pool of its own.
  AutoreleasePool pool;
  switch (kind) {
    case PermissionKind::ScreenRecording:
      if (CGPreflightScreenCaptureAccess()) return PermissionStatus::Granted;
      break;
    case PermissionKind::Accessibility:
      if (AXIsProcessTrusted()) return PermissionStatus::Granted;
      break;
    case PermissionKind::SystemAudio:
      break;
    default:
      return PermissionStatus::Unknown;
  }
  return PreflightStatus(kind);
}

void RequestPermission(PermissionKind kind, PermissionCallback callback) {
  AutoreleasePool pool;
  switch (kind) {
    case PermissionKind::Accessibility:
      callback(RequestAccessibility());
      return;
    case PermissionKind::ScreenRecording:
      callback(RequestScreenRecording());
      return;
    case PermissionKind::SystemAudio:
      RequestSystemAudio(std::move(callback));
      return;
  }
  callback(PermissionStatus::Unknown);
}
