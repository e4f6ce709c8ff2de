// AppKit's workspace for the system's C++ sources, each message sent inside
// the Objective-C boundary. Built without ARC.
#import <AppKit/AppKit.h>

#include <apple/workspace_messages.h>

#include "objc_boundary.h"

namespace {

NSRunningApplication* Application(const struct __NSRunningApplication* application) {
  return (NSRunningApplication*)application;
}

}  // namespace

struct __NSWorkspace* NSWorkspace_sharedWorkspace(void) {
  return AnswerOrNil<struct __NSWorkspace*>([] { return (struct __NSWorkspace*)[NSWorkspace sharedWorkspace]; });
}

struct __CFArray* NSWorkspace_runningApplications(const struct __NSWorkspace* workspace) {
  return AnswerOrNil<struct __CFArray*>(
      [&] { return (struct __CFArray*)[(NSWorkspace*)workspace runningApplications]; });
}

long NSRunningApplication_activationPolicy(const struct __NSRunningApplication* application) {
  return AnswerOrNil<long>([&] { return (long)[Application(application) activationPolicy]; });
}

// 0 after a raise, which the callers skip like any process id that is not positive.
pid_t NSRunningApplication_processIdentifier(const struct __NSRunningApplication* application) {
  return AnswerOrNil<pid_t>([&] { return [Application(application) processIdentifier]; });
}

struct __CFString* NSRunningApplication_bundleIdentifier(const struct __NSRunningApplication* application) {
  return AnswerOrNil<struct __CFString*>(
      [&] { return (struct __CFString*)[Application(application) bundleIdentifier]; });
}

struct __CFString* NSRunningApplication_localizedName(const struct __NSRunningApplication* application) {
  return AnswerOrNil<struct __CFString*>(
      [&] { return (struct __CFString*)[Application(application) localizedName]; });
}
