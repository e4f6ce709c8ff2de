// CoreFoundation, as far as the system uses it: reference-counted objects,
// strings with their UTF-8 conversion, arrays, numbers, booleans, URLs and
// dictionaries. Declared from the documented C interface; implemented by the
// simulated machine.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef const void* CFTypeRef;
typedef unsigned long CFTypeID;
typedef long CFIndex;
typedef unsigned char Boolean;
typedef uint32_t CFStringEncoding;
typedef const struct __CFAllocator* CFAllocatorRef;

typedef const struct __CFString* CFStringRef;
typedef const struct __CFArray* CFArrayRef;
typedef const struct __CFNumber* CFNumberRef;
typedef const struct __CFBoolean* CFBooleanRef;
typedef const struct __CFURL* CFURLRef;
typedef const struct __CFDictionary* CFDictionaryRef;
typedef const struct __CFData* CFDataRef;

enum : CFStringEncoding { kCFStringEncodingUTF8 = 0x08000100 };
enum : CFIndex { kCFNotFound = -1 };

enum CFNumberType : CFIndex {
  kCFNumberSInt32Type = 3,
  kCFNumberSInt64Type = 4,
  kCFNumberFloat64Type = 6,
  kCFNumberDoubleType = 13,
};

extern const CFAllocatorRef kCFAllocatorDefault;
extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;

// Callback tables are accepted for signature fidelity; every collection
// retains its members.
struct CFArrayCallBacks { CFIndex version; };
struct CFDictionaryKeyCallBacks { CFIndex version; };
struct CFDictionaryValueCallBacks { CFIndex version; };
extern const CFArrayCallBacks kCFTypeArrayCallBacks;
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
CFIndex CFGetRetainCount(CFTypeRef object);
CFTypeID CFGetTypeID(CFTypeRef object);

CFTypeID CFStringGetTypeID(void);
CFTypeID CFArrayGetTypeID(void);
CFTypeID CFNumberGetTypeID(void);
CFTypeID CFBooleanGetTypeID(void);
CFTypeID CFURLGetTypeID(void);
CFTypeID CFDictionaryGetTypeID(void);
CFTypeID CFDataGetTypeID(void);

CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator,
                                      const char* text,
                                      CFStringEncoding encoding);
// Length in UTF-16 code units.
CFIndex CFStringGetLength(CFStringRef string);
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length,
                                          CFStringEncoding encoding);
Boolean CFStringGetCString(CFStringRef string,
                           char* buffer,
                           CFIndex bufferSize,
                           CFStringEncoding encoding);
// A constant string for a literal: made once per distinct text, never
// released and not counted among live objects.
CFStringRef __CFStringMakeConstantString(const char* text);
#define CFSTR(text) __CFStringMakeConstantString("" text "")

CFArrayRef CFArrayCreate(CFAllocatorRef allocator,
                         const void** values,
                         CFIndex count,
                         const CFArrayCallBacks* callBacks);
CFIndex CFArrayGetCount(CFArrayRef array);
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);

CFNumberRef CFNumberCreate(CFAllocatorRef allocator,
                           CFNumberType type,
                           const void* value);
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value);

Boolean CFBooleanGetValue(CFBooleanRef boolean);

CFURLRef CFURLCreateWithString(CFAllocatorRef allocator,
                               CFStringRef string,
                               CFURLRef baseURL);
// The URL's absolute string; not retained for the caller.
CFStringRef CFURLGetString(CFURLRef url);

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator,
                                   const void** keys,
                                   const void** values,
                                   CFIndex count,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks);
CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary);
const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key);

CFDataRef CFDataCreate(CFAllocatorRef allocator, const uint8_t* bytes, CFIndex length);
CFIndex CFDataGetLength(CFDataRef data);
const uint8_t* CFDataGetBytePtr(CFDataRef data);

// Run loops. The process's main run loop turns only when its thread runs it:
// a host such as plain Node never does, an application host (AppKit's
// NSApplication) does all the time. Services that deliver their changes to
// the main run loop (the workspace's running applications) change only when
// it turns.
typedef struct __CFRunLoop* CFRunLoopRef;
typedef CFStringRef CFRunLoopMode;
typedef double CFTimeInterval;
enum CFRunLoopRunResult : int32_t {
  kCFRunLoopRunFinished = 1,
  kCFRunLoopRunStopped = 2,
  kCFRunLoopRunTimedOut = 3,
  kCFRunLoopRunHandledSource = 4,
};
extern const CFRunLoopMode kCFRunLoopDefaultMode;
CFRunLoopRef CFRunLoopGetMain(void);
CFRunLoopRef CFRunLoopGetCurrent(void);
// The mode the run loop runs in now (+1), or NULL when it is not running.
CFRunLoopMode CFRunLoopCopyCurrentMode(CFRunLoopRef runLoop);
// Runs the calling thread's run loop in the mode: what is pending is
// handled, then it returns once `seconds` have passed (0: at once).
CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds, Boolean returnAfterSourceHandled);

// The Objective-C runtime's autorelease pools, which bracket every listing of
// platform objects. Objects handed out autoreleased go into the innermost
// pool of the calling thread and are released when it is popped.
void* objc_autoreleasePoolPush(void);
void objc_autoreleasePoolPop(void* pool);

}  // extern "C"
