// AppKit's workspace, as far as the system uses it: the running applications.
// Messages are C++ functions named Class_selector, as in Foundation.h; what a
// getter returns follows Cocoa's rules (autoreleased, not owned by the caller).
#pragma once

#include <sys/types.h>

#include "macsim/Foundation.h"

typedef struct __NSWorkspace NSWorkspace;
typedef struct __NSRunningApplication NSRunningApplication;

enum NSApplicationActivationPolicy : NSInteger {
  NSApplicationActivationPolicyRegular = 0,
  NSApplicationActivationPolicyAccessory = 1,
  NSApplicationActivationPolicyProhibited = 2,
};

// +[NSWorkspace sharedWorkspace]: lives for the whole process.
NSWorkspace* NSWorkspace_sharedWorkspace(void);
// -[NSWorkspace runningApplications]: an autoreleased array of NSRunningApplication.
NSArray* NSWorkspace_runningApplications(const NSWorkspace* workspace);

NSApplicationActivationPolicy NSRunningApplication_activationPolicy(const NSRunningApplication* application);
pid_t NSRunningApplication_processIdentifier(const NSRunningApplication* application);
// Autoreleased; nil when the application has none.
NSString* NSRunningApplication_bundleIdentifier(const NSRunningApplication* application);
NSString* NSRunningApplication_localizedName(const NSRunningApplication* application);
