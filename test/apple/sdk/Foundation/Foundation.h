// Stand-in for the SDK's Foundation when the Apple side's Objective-C++ is
// checked off a Mac (syntax and types only; nothing here runs): the classes
// and messages those files send, declared from Apple's documentation.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef signed char BOOL;

@interface NSObject
+ (instancetype)alloc;
- (instancetype)retain;
- (oneway void)release;
- (instancetype)autorelease;
@end

@interface NSException : NSObject
@end

@interface NSString : NSObject
+ (instancetype)stringWithUTF8String:(const char*)nullTerminatedCString;
@property(readonly) const char* UTF8String;
@property(readonly) NSUInteger length;
@end

@interface NSArray : NSObject
@property(readonly) NSUInteger count;
- (id)objectAtIndex:(NSUInteger)index;
@end

@interface NSMutableArray : NSArray
- (instancetype)initWithCapacity:(NSUInteger)numItems;
- (void)addObject:(id)anObject;
@end

@interface NSData : NSObject
+ (instancetype)dataWithBytes:(const void*)bytes length:(NSUInteger)length;
@property(readonly) NSUInteger length;
@property(readonly) const void* bytes;
@end

@interface NSURL : NSObject
@property(readonly, copy) NSString* absoluteString;
@end
