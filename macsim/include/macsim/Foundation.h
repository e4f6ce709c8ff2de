// Foundation, as far as the system uses it. Objective-C messages are offered
// as one C++ function per message, named Class_selector; the objects are the
// CoreFoundation ones (toll-free bridged), so a CFStringRef is an NSString*.
// Messages sent to nil answer 0, nil or false, as they do in Objective-C.
#pragma once

#include <cstddef>

#include "macsim/CoreFoundation.h"

typedef const void* id;
typedef long NSInteger;
typedef unsigned long NSUInteger;

typedef struct __CFString NSString;
typedef struct __CFArray NSArray;
typedef struct __CFArray NSMutableArray;
typedef struct __CFData NSData;
typedef struct __CFURL NSURL;

// -retain, -release, -autorelease of any object.
id NSObject_retain(id object);
void NSObject_release(id object);
id NSObject_autorelease(id object);

// +[NSString stringWithUTF8String:]: autoreleased; nil for nil or text that is not UTF-8.
NSString* NSString_stringWithUTF8String(const char* text);
// -[NSString UTF8String]: valid while the string lives; nil when it has no UTF-8 form.
const char* NSString_UTF8String(const NSString* string);
// -[NSString length]: UTF-16 code units.
NSUInteger NSString_length(const NSString* string);

// -[NSArray count], -[NSArray objectAtIndex:] (not retained for the caller).
NSUInteger NSArray_count(const NSArray* array);
id NSArray_objectAtIndex(const NSArray* array, NSUInteger index);

// [[NSMutableArray alloc] initWithCapacity:]: owned by the caller.
NSMutableArray* NSMutableArray_alloc_initWithCapacity(NSUInteger capacity);
// -[NSMutableArray addObject:]: retains the object.
void NSMutableArray_addObject(NSMutableArray* array, id object);

// +[NSData dataWithBytes:length:]: autoreleased, holding a copy of the bytes.
NSData* NSData_dataWithBytes_length(const void* bytes, NSUInteger length);
NSUInteger NSData_length(const NSData* data);
const void* NSData_bytes(const NSData* data);

// -[NSURL absoluteString]: not retained for the caller.
NSString* NSURL_absoluteString(const NSURL* url);
