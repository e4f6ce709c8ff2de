// Foundation's messages for the system's C++ sources. Built without ARC: the
// C++ callers retain, release and autorelease by hand, as the functions'
// comments say.
#import <Foundation/Foundation.h>

#include <apple/foundation_messages.h>

#include "objc_boundary.h"

const void* NSObject_retain(const void* object) {
  return AnswerOrNil<const void*>([&] { return (const void*)[(id)object retain]; });
}

void NSObject_release(const void* object) {
  SendIgnoringRaise([&] { [(id)object release]; });
}

const void* NSObject_autorelease(const void* object) {
  return AnswerOrNil<const void*>([&] { return (const void*)[(id)object autorelease]; });
}

struct __CFString* NSString_stringWithUTF8String(const char* text) {
  if (text == nullptr) return nullptr;  // the message itself raises for NULL
  return AnswerOrNil<struct __CFString*>([&] { return (struct __CFString*)[NSString stringWithUTF8String:text]; });
}

const char* NSString_UTF8String(const struct __CFString* string) {
  return AnswerOrNil<const char*>([&] { return [(NSString*)string UTF8String]; });
}

unsigned long NSString_length(const struct __CFString* string) {
  return AnswerOrNil<unsigned long>([&] { return (unsigned long)[(NSString*)string length]; });
}

unsigned long NSArray_count(const struct __CFArray* array) {
  return AnswerOrNil<unsigned long>([&] { return (unsigned long)[(NSArray*)array count]; });
}

const void* NSArray_objectAtIndex(const struct __CFArray* array, unsigned long index) {
  return AnswerOrNil<const void*>([&] { return (const void*)[(NSArray*)array objectAtIndex:index]; });
}

struct __CFArray* NSMutableArray_alloc_initWithCapacity(unsigned long capacity) {
  return AnswerOrNil<struct __CFArray*>(
      [&] { return (struct __CFArray*)[[NSMutableArray alloc] initWithCapacity:capacity]; });
}

void NSMutableArray_addObject(struct __CFArray* array, const void* object) {
  SendIgnoringRaise([&] { [(NSMutableArray*)array addObject:(id)object]; });
}

struct __CFData* NSData_dataWithBytes_length(const void* bytes, unsigned long length) {
  return AnswerOrNil<struct __CFData*>([&] { return (struct __CFData*)[NSData dataWithBytes:bytes length:length]; });
}

unsigned long NSData_length(const struct __CFData* data) {
  return AnswerOrNil<unsigned long>([&] { return (unsigned long)[(NSData*)data length]; });
}

const void* NSData_bytes(const struct __CFData* data) {
  return AnswerOrNil<const void*>([&] { return [(NSData*)data bytes]; });
}

struct __CFString* NSURL_absoluteString(const struct __CFURL* url) {
  return AnswerOrNil<struct __CFString*>([&] { return (struct __CFString*)[(NSURL*)url absoluteString]; });
}
