// Foundation's messages as C++ functions, one per message, named
// Class_selector, for the system's C++ sources (foundation_messages.mm sends
// them). Objects are passed as their CoreFoundation counterparts (toll-free
// bridged), so from C++ an NSString* is a struct __CFString*. A message that
// raises an Objective-C exception answers as a message to nil does: 0, nil or
// NO. Ownership follows Cocoa's rules, as written beside each function.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <apple/autorelease_pool.h>

#ifndef __OBJC__
typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef struct __CFString NSString;
typedef struct __CFArray NSArray;
typedef struct __CFArray NSMutableArray;
typedef struct __CFData NSData;
typedef struct __CFURL NSURL;
#endif

// -retain, -release, -autorelease of any object; nil is ignored.
const void* NSObject_retain(const void* object);
void NSObject_release(const void* object);
const void* NSObject_autorelease(const void* object);

// +[NSString stringWithUTF8String:]: autoreleased; nil for nil or text that is not UTF-8.
struct __CFString* NSString_stringWithUTF8String(const char* text);
// -[NSString UTF8String]: valid while the string and the current pool live.
const char* NSString_UTF8String(const struct __CFString* string);
// -[NSString length]: UTF-16 code units.
unsigned long NSString_length(const struct __CFString* string);

// -[NSArray count], -[NSArray objectAtIndex:] (not retained for the caller).
unsigned long NSArray_count(const struct __CFArray* array);
const void* NSArray_objectAtIndex(const struct __CFArray* array, unsigned long index);

// [[NSMutableArray alloc] initWithCapacity:]: owned by the caller.
struct __CFArray* NSMutableArray_alloc_initWithCapacity(unsigned long capacity);
// -[NSMutableArray addObject:]: retains the object.
void NSMutableArray_addObject(struct __CFArray* array, const void* object);

// +[NSData dataWithBytes:length:]: autoreleased, holding a copy of the bytes.
struct __CFData* NSData_dataWithBytes_length(const void* bytes, unsigned long length);
unsigned long NSData_length(const struct __CFData* data);
const void* NSData_bytes(const struct __CFData* data);

// -[NSURL absoluteString]: not retained for the caller.
struct __CFString* NSURL_absoluteString(const struct __CFURL* url);
