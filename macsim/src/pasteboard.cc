// The general pasteboard: declared types, data per type and a change count
// that moves with each declaration. Other applications' writes come through
// the scripting API. Every message may arrive from any thread.
//
// As on a Mac, this process may store data only while it owns the
// pasteboard: from its declaration until another application declares.
// After that setData:forType: answers NO. The type list carries the legacy
// alias of each well-known type after it (NSStringPboardType after
// public.utf8-plain-text, ...), and data can be read under either name.
#include <algorithm>
#include <map>
#include <optional>
#include <mutex>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "macsim/NSPasteboard.h"
#include "macsim_control/pasteboard.h"
#include "object.h"
#include "bounded_log.h"
#include "reset.h"

using macsim::control::PasteboardCall;
using macsim::control::PasteboardEntry;

struct NSPasteboard : macsim::Object {
  NSPasteboard() : Object(macsim::TypeId::kOther) { MakeImmortal(); }

  std::mutex mutex;
  std::vector<std::string> types;                 // declared, in order, each once
  std::map<std::string, const __CFData*> data;    // retained
  std::set<std::string> refused;
  // Declarations raise (AppKit's exception, which the Apple side's message
  // boundary turns into the answer to a message to nil: 0).
  bool declarationsRaise = false;
  NSInteger changeCount = 0;
  // The change count of this process's last declaration: it owns the
  // pasteboard while the change count still equals it.
  std::optional<NSInteger> ownedAt;
  bool aliases = true;
  // Another application's write, due during this process's next write once
  // that write has stored `afterSets` items.
  std::optional<macsim::control::PasteboardTakeover> takeover;
  int setsSinceDeclare = 0;
  std::vector<PasteboardCall> calls;
};

namespace {

// Modern type names and the legacy names a Mac lists beside them.
const std::pair<const char*, const char*> kAliases[] = {
    {"public.utf8-plain-text", "NSStringPboardType"},
    {"public.html", "Apple HTML pasteboard type"},
    {"public.rtf", "NeXT Rich Text Format v1.0 pasteboard type"},
    {"public.tiff", "NeXT TIFF v4.0 pasteboard type"},
    {"public.png", "Apple PNG pasteboard type"},
    {"public.url", "Apple URL pasteboard type"},
};

std::optional<std::string> AliasOf(const std::string& type) {
  for (const auto& [modern, legacy] : kAliases) {
    if (type == modern) return std::string(legacy);
    if (type == legacy) return std::string(modern);
  }
  return std::nullopt;
}

NSPasteboard& General() {
  static NSPasteboard* pasteboard = new NSPasteboard();  // lives as long as the process
  return *pasteboard;
}

void ReleaseAll(const std::map<std::string, const __CFData*>& data) {
  for (const auto& entry : data) entry.second->Release();
}

// Replaces the declared types and drops every stored data object; the caller
// holds the lock and releases the returned objects after letting go of it.
std::map<std::string, const __CFData*> DeclareLocked(NSPasteboard& pasteboard, const std::vector<std::string>& names) {
  std::vector<std::string> unique;
  for (const std::string& name : names) {
    if (std::find(unique.begin(), unique.end(), name) == unique.end()) unique.push_back(name);
  }
  pasteboard.types = std::move(unique);
  ++pasteboard.changeCount;
  return std::exchange(pasteboard.data, {});
}

// Another application's write: declares its types, which ends this
// process's ownership, and stores its data.
std::map<std::string, const __CFData*> WriteAsOtherApplicationLocked(
    NSPasteboard& pasteboard, const std::vector<PasteboardEntry>& entries) {
  std::vector<std::string> names;
  std::map<std::string, const __CFData*> stored;
  for (const PasteboardEntry& entry : entries) {
    names.push_back(entry.type);
    if (!entry.data) continue;
    // Made directly, not through dataWithBytes:, so the copy counter keeps
    // counting only what the system copied.
    auto* data = new __CFData(*entry.data);
    if (auto [it, inserted] = stored.emplace(entry.type, data); !inserted) {
      it->second->Release();
      it->second = data;
    }
  }
  std::map<std::string, const __CFData*> dropped = DeclareLocked(pasteboard, names);
  pasteboard.data = std::move(stored);
  return dropped;
}

bool IsDeclared(const NSPasteboard& pasteboard, const std::string& type) {
  return std::find(pasteboard.types.begin(), pasteboard.types.end(), type) != pasteboard.types.end();
}

const bool g_registered = macsim::RegisterReset([] {
  NSPasteboard& pasteboard = General();
  std::map<std::string, const __CFData*> dropped;
  {
    std::lock_guard<std::mutex> lock(pasteboard.mutex);
    pasteboard.types.clear();
    dropped = std::exchange(pasteboard.data, {});
    pasteboard.refused.clear();
    pasteboard.declarationsRaise = false;
    pasteboard.changeCount = 0;
    pasteboard.ownedAt.reset();
    pasteboard.aliases = true;
    pasteboard.takeover.reset();
    pasteboard.setsSinceDeclare = 0;
    pasteboard.calls.clear();
  }
  ReleaseAll(dropped);
});

// Under the pasteboard's lock.
void LogCallLocked(NSPasteboard& pasteboard, PasteboardCall call) { macsim::AppendToLog(pasteboard.calls, std::move(call)); }

}  // namespace

NSPasteboard* NSPasteboard_generalPasteboard(void) { return &General(); }

NSArray* NSPasteboard_types(NSPasteboard* pasteboard) {
  if (pasteboard == nullptr) return nullptr;
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> lock(pasteboard->mutex);
    for (const std::string& type : pasteboard->types) {
      names.push_back(type);
      if (!pasteboard->aliases) continue;
      const std::optional<std::string> alias = AliasOf(type);
      if (alias && !IsDeclared(*pasteboard, *alias) && std::find(names.begin(), names.end(), *alias) == names.end()) {
        names.push_back(*alias);
      }
    }
  }
  std::vector<CFTypeRef> strings;
  strings.reserve(names.size());
  for (std::string& name : names) strings.push_back(new __CFString(std::move(name)));
  auto* array = new __CFArray(std::move(strings));
  macsim::Autorelease(array);
  return array;
}

NSData* NSPasteboard_dataForType(NSPasteboard* pasteboard, const NSString* type) {
  const char* name = NSString_UTF8String(type);
  if (pasteboard == nullptr || name == nullptr) return nullptr;
  const __CFData* found = nullptr;
  {
    std::lock_guard<std::mutex> lock(pasteboard->mutex);
    auto it = pasteboard->data.find(name);
    if (it == pasteboard->data.end() && pasteboard->aliases) {
      if (const std::optional<std::string> alias = AliasOf(name)) it = pasteboard->data.find(*alias);
    }
    if (it == pasteboard->data.end()) return nullptr;
    found = it->second;
    found->Retain();
  }
  macsim::Autorelease(found);
  return const_cast<NSData*>(found);
}

NSInteger NSPasteboard_declareTypes_owner(NSPasteboard* pasteboard, const NSArray* types, id /*owner*/) {
  if (pasteboard == nullptr) return 0;
  std::vector<std::string> names;
  for (NSUInteger i = 0; i < NSArray_count(types); ++i) {
    const char* name = NSString_UTF8String(macsim::Cast<__CFString>(NSArray_objectAtIndex(types, i)));
    if (name != nullptr) names.push_back(name);
  }
  std::map<std::string, const __CFData*> dropped;
  NSInteger changeCount = 0;
  {
    std::lock_guard<std::mutex> lock(pasteboard->mutex);
    if (pasteboard->declarationsRaise) return 0;  // nothing declared, nothing dropped
    dropped = DeclareLocked(*pasteboard, names);
    changeCount = pasteboard->changeCount;
    pasteboard->ownedAt = changeCount;
    pasteboard->setsSinceDeclare = 0;
    PasteboardCall call;
    call.kind = PasteboardCall::Kind::kDeclareTypes;
    call.types = std::move(names);
    LogCallLocked(*pasteboard, std::move(call));
  }
  ReleaseAll(dropped);
  return changeCount;
}

BOOL NSPasteboard_setData_forType(NSPasteboard* pasteboard, const NSData* data, const NSString* type) {
  const char* name = NSString_UTF8String(type);
  if (pasteboard == nullptr || name == nullptr) return 0;
  const __CFData* replaced = nullptr;
  std::map<std::string, const __CFData*> dropped;
  bool accepted = false;
  {
    std::lock_guard<std::mutex> lock(pasteboard->mutex);
    if (pasteboard->takeover && pasteboard->ownedAt == pasteboard->changeCount &&
        pasteboard->setsSinceDeclare >= pasteboard->takeover->afterSets) {
      dropped = WriteAsOtherApplicationLocked(*pasteboard, pasteboard->takeover->entries);
      pasteboard->takeover.reset();
    }
    ++pasteboard->setsSinceDeclare;
    const bool owned = pasteboard->ownedAt == pasteboard->changeCount;
    accepted = owned && data != nullptr && IsDeclared(*pasteboard, name) && pasteboard->refused.count(name) == 0;
    if (accepted) {
      data->Retain();
      const __CFData*& slot = pasteboard->data[name];
      replaced = slot;
      slot = data;
    }
    PasteboardCall call;
    call.kind = PasteboardCall::Kind::kSetData;
    call.type = name;
    call.length = NSData_length(data);
    call.accepted = accepted;
    LogCallLocked(*pasteboard, std::move(call));
  }
  if (replaced != nullptr) replaced->Release();
  ReleaseAll(dropped);
  return accepted ? 1 : 0;
}

NSInteger NSPasteboard_changeCount(NSPasteboard* pasteboard) {
  if (pasteboard == nullptr) return 0;
  std::lock_guard<std::mutex> lock(pasteboard->mutex);
  return pasteboard->changeCount;
}

namespace macsim::control {

std::vector<PasteboardEntry> PasteboardContents() {
  NSPasteboard& pasteboard = General();
  std::lock_guard<std::mutex> lock(pasteboard.mutex);
  std::vector<PasteboardEntry> entries;
  for (const std::string& type : pasteboard.types) {
    PasteboardEntry entry{type, std::nullopt};
    auto it = pasteboard.data.find(type);
    if (it != pasteboard.data.end()) entry.data = it->second->bytes;
    entries.push_back(std::move(entry));
  }
  return entries;
}

void SetPasteboardContents(const std::vector<PasteboardEntry>& entries) {
  NSPasteboard& pasteboard = General();
  std::map<std::string, const __CFData*> dropped;
  {
    std::lock_guard<std::mutex> lock(pasteboard.mutex);
    dropped = WriteAsOtherApplicationLocked(pasteboard, entries);
  }
  ReleaseAll(dropped);
}

void TakePasteboardOwnershipDuringNextWrite(const PasteboardTakeover& takeover) {
  NSPasteboard& pasteboard = General();
  std::lock_guard<std::mutex> lock(pasteboard.mutex);
  pasteboard.takeover = takeover;
}

void SetPasteboardAliases(bool enabled) {
  NSPasteboard& pasteboard = General();
  std::lock_guard<std::mutex> lock(pasteboard.mutex);
  pasteboard.aliases = enabled;
}

int64_t PasteboardChangeCount() { return NSPasteboard_changeCount(&General()); }

void SetPasteboardChangeCount(int64_t count) {
  NSPasteboard& pasteboard = General();
  std::lock_guard<std::mutex> lock(pasteboard.mutex);
  pasteboard.changeCount = count;
}

void SetPasteboardDeclarationsRaise(bool raise) {
  NSPasteboard& pasteboard = General();
  std::lock_guard<std::mutex> lock(pasteboard.mutex);
  pasteboard.declarationsRaise = raise;
}

void SetPasteboardRefusesType(const std::string& type, bool refuses) {
  NSPasteboard& pasteboard = General();
  std::lock_guard<std::mutex> lock(pasteboard.mutex);
  if (refuses) {
    pasteboard.refused.insert(type);
  } else {
    pasteboard.refused.erase(type);
  }
}

std::vector<PasteboardCall> PasteboardCalls() {
  NSPasteboard& pasteboard = General();
  std::lock_guard<std::mutex> lock(pasteboard.mutex);
  return pasteboard.calls;
}

}  // namespace macsim::control
