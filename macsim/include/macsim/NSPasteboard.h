// AppKit's general pasteboard, as far as the system uses it: one C++ function
// per message, named Class_selector, like the Foundation messages. Objects it
// hands out are autoreleased, as AppKit's are, so callers bracket their use
// with an autorelease pool.
#pragma once

#include "macsim/Foundation.h"

typedef signed char BOOL;  // Objective-C's BOOL on x86_64

struct NSPasteboard;

// +[NSPasteboard generalPasteboard]: the system-wide pasteboard; lives for
// the whole process.
NSPasteboard* NSPasteboard_generalPasteboard(void);

// -[NSPasteboard types]: the declared type names, in declaration order, each
// once; autoreleased.
NSArray* NSPasteboard_types(NSPasteboard* pasteboard);

// -[NSPasteboard dataForType:]: the data stored for the type, autoreleased;
// nil when the type holds none.
NSData* NSPasteboard_dataForType(NSPasteboard* pasteboard, const NSString* type);

// -[NSPasteboard declareTypes:owner:]: drops the previous contents and
// declares exactly these types (a repeated name is declared once). Returns
// the new change count.
NSInteger NSPasteboard_declareTypes_owner(NSPasteboard* pasteboard, const NSArray* types, id owner);

// -[NSPasteboard setData:forType:]: stores the data object (retained, not
// copied: it is immutable) under a declared type. NO, and nothing stored, for
// nil data, a type that is not declared, or a type the pasteboard refuses.
BOOL NSPasteboard_setData_forType(NSPasteboard* pasteboard, const NSData* data, const NSString* type);

// -[NSPasteboard changeCount]: moves with every declaration, never with data.
NSInteger NSPasteboard_changeCount(NSPasteboard* pasteboard);
