// AppKit's workspace as C++ functions, one per message, named
// Class_selector, like the Foundation messages (workspace_messages.mm sends
// them). What a getter returns is autoreleased, not owned by the caller.
#pragma once

#include <sys/types.h>

#include <apple/foundation_messages.h>

struct __NSWorkspace;            // an NSWorkspace* seen from C++
struct __NSRunningApplication;   // an NSRunningApplication* seen from C++
#ifndef __OBJC__
typedef struct __NSWorkspace NSWorkspace;
typedef struct __NSRunningApplication NSRunningApplication;
typedef NSInteger NSApplicationActivationPolicy;
enum : NSApplicationActivationPolicy {
  NSApplicationActivationPolicyRegular = 0,
  NSApplicationActivationPolicyAccessory = 1,
  NSApplicationActivationPolicyProhibited = 2,
};
#endif

// +[NSWorkspace sharedWorkspace]: lives for the whole process.
struct __NSWorkspace* NSWorkspace_sharedWorkspace(void);
// -[NSWorkspace runningApplications]: an array of NSRunningApplication.
struct __CFArray* NSWorkspace_runningApplications(const struct __NSWorkspace* workspace);

long NSRunningApplication_activationPolicy(const struct __NSRunningApplication* application);
pid_t NSRunningApplication_processIdentifier(const struct __NSRunningApplication* application);
// nil when the application has none.
struct __CFString* NSRunningApplication_bundleIdentifier(const struct __NSRunningApplication* application);
struct __CFString* NSRunningApplication_localizedName(const struct __NSRunningApplication* application);
