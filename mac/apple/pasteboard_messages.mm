// AppKit's general pasteboard for the system's C++ sources. AppKit raises
// for some failures (NSPasteboardCommunicationException among them); each
// message is sent inside the Objective-C boundary, so a raise becomes the
// answer a message to nil gives. Built without ARC.
#import <AppKit/AppKit.h>

#include <apple/pasteboard_messages.h>

#include "objc_boundary.h"

namespace {

NSPasteboard* Pasteboard(struct __NSPasteboard* pasteboard) { return (NSPasteboard*)pasteboard; }

}  // namespace

struct __NSPasteboard* NSPasteboard_generalPasteboard(void) {
  return AnswerOrNil<struct __NSPasteboard*>([] { return (struct __NSPasteboard*)[NSPasteboard generalPasteboard]; });
}

struct __CFArray* NSPasteboard_types(struct __NSPasteboard* pasteboard) {
  return AnswerOrNil<struct __CFArray*>([&] { return (struct __CFArray*)[Pasteboard(pasteboard) types]; });
}

struct __CFData* NSPasteboard_dataForType(struct __NSPasteboard* pasteboard, const struct __CFString* type) {
  return AnswerOrNil<struct __CFData*>(
      [&] { return (struct __CFData*)[Pasteboard(pasteboard) dataForType:(NSString*)type]; });
}

long NSPasteboard_declareTypes_owner(struct __NSPasteboard* pasteboard, const struct __CFArray* types,
                                     const void* owner) {
  return AnswerOrNil<long>(
      [&] { return (long)[Pasteboard(pasteboard) declareTypes:(NSArray*)types owner:(id)owner]; });
}

signed char NSPasteboard_setData_forType(struct __NSPasteboard* pasteboard, const struct __CFData* data,
                                         const struct __CFString* type) {
  return AnswerOrNil<signed char>([&]() -> signed char {
    return [Pasteboard(pasteboard) setData:(NSData*)data forType:(NSString*)type] ? 1 : 0;
  });
}

long NSPasteboard_changeCount(struct __NSPasteboard* pasteboard) {
  return AnswerOrNil<long>([&] { return (long)[Pasteboard(pasteboard) changeCount]; });
}
