// The pasteboard operations over AppKit's general pasteboard. AppKit hands
// its objects out autoreleased, so each call drains a pool of its own before
// it returns and keeps nothing.
#include <platform/autorelease_pool.h>
#include <platform/Foundation.h>
#include <platform/NSPasteboard.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pasteboard.h"

namespace pastebay {
namespace {


// An item that passed every check, waiting for the pasteboard: its type name
// and its own copy of the bytes, both in the write's pool.
struct CheckedItem {
  NSString* type;
  NSData* data;
};

// The write's type list and items live in a pool of their own, drained when
// the write is dropped (after Commit, or when a check failed).
class MacPasteboardWrite : public PasteboardWrite {
 public:
  explicit MacPasteboardWrite(uint32_t itemCount) : typeList_(NSMutableArray_alloc_initWithCapacity(itemCount)) {
    NSObject_autorelease(typeList_);
  }

  void AddType(const std::string& format) override {
    NSMutableArray_addObject(typeList_, NSString_stringWithUTF8String(format.c_str()));
  }

  void AddData(const std::string& format, const uint8_t* bytes, size_t length) override {
    checked_.push_back({NSString_stringWithUTF8String(format.c_str()), NSData_dataWithBytes_length(bytes, length)});
  }

  bool Commit(std::optional<std::string>& refusedFormat) override {
    NSPasteboard* pasteboard = NSPasteboard_generalPasteboard();
    // A declaration answers the new change count, which is never 0; 0 is a
    // declaration that raised. Nothing was taken from anyone then: the write
    // fails without naming a format.
    if (NSPasteboard_declareTypes_owner(pasteboard, typeList_, nullptr) == 0) return false;
    for (const CheckedItem& item : checked_) {
      if (!NSPasteboard_setData_forType(pasteboard, item.data, item.type)) {
        // Not stored: another application has taken the pasteboard since the
        // declaration. Its contents stand; the write stops and fails.
        const char* name = NSString_UTF8String(item.type);
        refusedFormat = std::string(name != nullptr ? name : "");
        return false;
      }
    }
    return true;
  }

 private:
  AutoreleasePool pool_;
  NSMutableArray* typeList_;
  std::vector<CheckedItem> checked_;
};

}  // namespace

std::unique_ptr<PasteboardWrite> BeginPasteboardWrite(uint32_t itemCount) {
  return std::make_unique<MacPasteboardWrite>(itemCount);
}

std::vector<std::string> PasteboardTypes() {
  AutoreleasePool pool;
  NSArray* types = NSPasteboard_types(NSPasteboard_generalPasteboard());
  const NSUInteger count = NSArray_count(types);
  std::vector<std::string> result;
  result.reserve(count);
  for (NSUInteger i = 0; i < count; ++i) {
    const char* name = NSString_UTF8String(static_cast<const NSString*>(NSArray_objectAtIndex(types, i)));
    result.emplace_back(name != nullptr ? name : "");
  }
  return result;
}

void ClearPasteboard() {
  AutoreleasePool pool;
  // Declaring no types is how the pasteboard is emptied.
  NSMutableArray* noTypes = NSMutableArray_alloc_initWithCapacity(0);
  NSPasteboard_declareTypes_owner(NSPasteboard_generalPasteboard(), noTypes, nullptr);
  NSObject_release(noTypes);
}

// Lent, not handed over: the data object may be the very one a writer in
// this process stored, which a caller's Buffer must not be able to change.
void ReadPasteboardData(const std::string& format, PasteboardRead& into) {
  AutoreleasePool pool;
  NSString* type = NSString_stringWithUTF8String(format.c_str());
  NSData* data = NSPasteboard_dataForType(NSPasteboard_generalPasteboard(), type);
  // No data is nil, whose length and bytes are 0 and null.
  into.Lend(static_cast<const uint8_t*>(NSData_bytes(data)), NSData_length(data));
}

int64_t PasteboardChangeCount() {
  AutoreleasePool pool;
  return NSPasteboard_changeCount(NSPasteboard_generalPasteboard());
}

// The general pasteboard is there for every process of a logged-in user.
bool PasteboardReachable() { return true; }

}  // namespace pastebay
