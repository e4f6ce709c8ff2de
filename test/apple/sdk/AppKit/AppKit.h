// Stand-in for the SDK's AppKit when the Apple side's Objective-C++ is
// checked off a Mac (syntax and types only; nothing here runs): the
// pasteboard and workspace messages those files send, declared from Apple's
// documentation.
#pragma once

#include <sys/types.h>

#import <Foundation/Foundation.h>

typedef NSString* NSPasteboardType;

@interface NSPasteboard : NSObject
@property(class, readonly, strong) NSPasteboard* generalPasteboard;
@property(readonly, copy) NSArray* types;
- (NSData*)dataForType:(NSPasteboardType)dataType;
- (NSInteger)declareTypes:(NSArray*)newTypes owner:(id)newOwner;
- (BOOL)setData:(NSData*)data forType:(NSPasteboardType)dataType;
@property(readonly) NSInteger changeCount;
@end

typedef enum : NSInteger {
  NSApplicationActivationPolicyRegular = 0,
  NSApplicationActivationPolicyAccessory = 1,
  NSApplicationActivationPolicyProhibited = 2,
} NSApplicationActivationPolicy;

@interface NSRunningApplication : NSObject
@property(readonly) NSApplicationActivationPolicy activationPolicy;
@property(readonly) pid_t processIdentifier;
@property(readonly, copy) NSString* bundleIdentifier;
@property(readonly, copy) NSString* localizedName;
@end

@interface NSWorkspace : NSObject
@property(class, readonly, strong) NSWorkspace* sharedWorkspace;
@property(readonly, copy) NSArray* runningApplications;
@end
