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
// change count once) and stores the data given. Refusals do not apply.
void SetPasteboardContents(const std::vector<PasteboardEntry>& entries);

int64_t PasteboardChangeCount();
void SetPasteboardChangeCount(int64_t count);

// A refused type can be declared, but setData:forType: answers NO for it.
void SetPasteboardRefusesType(const std::string& type, bool refuses);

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
