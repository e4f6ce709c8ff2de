// The general pasteboard as tests see it: its contents, its change count,
// types it refuses, the messages it was sent, and how many bytes were copied
// into data objects. Empty, with change count 0, after a reset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace macsim::control {

struct PasteboardEntry {
  std::string type;
  std::optional<std::vector<uint8_t>> data;  // absent: declared without data
};

// Declared types in order, with a copy of each one's data.
std::vector<PasteboardEntry> PasteboardContents();
// What another application's write does: declares the types (raising the
// change count once, and taking ownership from this process, whose
// setData:forType: answers NO from then on) and stores the data given.
// Refusals do not apply.
void SetPasteboardContents(const std::vector<PasteboardEntry>& entries);

// Another application writes in the middle of this process's next write:
// after its declaration, once it has stored `afterSets` items (0: before the
// first). Its remaining setData:forType: answer NO.
struct PasteboardTakeover {
  std::vector<PasteboardEntry> entries;
  int afterSets = 0;
};
void TakePasteboardOwnershipDuringNextWrite(const PasteboardTakeover& takeover);

// The type list carries legacy aliases of well-known types, as a Mac's does
// (on by default). Off: exactly the declared names, for a test that reads
// the list as declared.
void SetPasteboardAliases(bool enabled);

int64_t PasteboardChangeCount();
void SetPasteboardChangeCount(int64_t count);

// A refused type can be declared, but setData:forType: answers NO for it.
// Not what a Mac does (it answers NO only after losing ownership): a
// shortcut for a test that wants one particular item to fail.
void SetPasteboardRefusesType(const std::string& type, bool refuses);

// declareTypes:owner: raises, as AppKit may: the contents stay as they were,
// and the message answers 0, as the Apple side's exception boundary answers
// a message that raised. Not logged as a declaration.
void SetPasteboardDeclarationsRaise(bool raise);

// The contents-changing messages the pasteboard was sent, oldest first.
struct PasteboardCall {
  enum class Kind { kDeclareTypes, kSetData };
  Kind kind = Kind::kDeclareTypes;
  std::vector<std::string> types;  // kDeclareTypes: the names as passed, repeats included
  std::string type;                // kSetData
  size_t length = 0;               // kSetData: bytes of the data object
  bool accepted = false;           // kSetData: what the message answered
};
std::vector<PasteboardCall> PasteboardCalls();

// Bytes copied into new data objects (+[NSData dataWithBytes:length:],
// CFDataCreate) since the last reset. Setting contents from here copies
// nothing that counts.
uint64_t BytesCopiedIntoData();

}  // namespace macsim::control
