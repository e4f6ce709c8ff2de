// AppKit's general pasteboard as C++ functions, one per message, named
// Class_selector, like the Foundation messages (pasteboard_messages.mm sends
// them). AppKit's exceptions stop at that file: a message that raises
// answers as a message to nil does (nil, NO or 0), which the callers already
// take as "nothing there" or "not written".
#pragma once

#include <apple/foundation_messages.h>

struct __NSPasteboard;  // an NSPasteboard* seen from C++
#ifndef __OBJC__
typedef struct __NSPasteboard NSPasteboard;
#endif

// +[NSPasteboard generalPasteboard]: lives for the whole process.
struct __NSPasteboard* NSPasteboard_generalPasteboard(void);
// -[NSPasteboard types]: autoreleased.
struct __CFArray* NSPasteboard_types(struct __NSPasteboard* pasteboard);
// -[NSPasteboard dataForType:]: autoreleased; nil when the type holds none.
struct __CFData* NSPasteboard_dataForType(struct __NSPasteboard* pasteboard, const struct __CFString* type);
// -[NSPasteboard declareTypes:owner:]: the new change count.
long NSPasteboard_declareTypes_owner(struct __NSPasteboard* pasteboard, const struct __CFArray* types,
                                     const void* owner);
// -[NSPasteboard setData:forType:]: 1 when written, 0 otherwise.
signed char NSPasteboard_setData_forType(struct __NSPasteboard* pasteboard, const struct __CFData* data,
                                         const struct __CFString* type);
// -[NSPasteboard changeCount].
long NSPasteboard_changeCount(struct __NSPasteboard* pasteboard);
