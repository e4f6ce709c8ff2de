// The platform operations behind Pastebay's five functions. functions.cc
// checks the caller's arguments and reads the items; a platform supplies
// these (functions_mac.cc over AppKit's general pasteboard, linux/clipboard/
// over the X clipboard) and knows nothing of JavaScript. All of them run on
// the calling JavaScript thread and return within a bounded time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pastebay {

// New contents being gathered by write: the type list from the first pass,
// then each item's bytes, copied into the platform's own storage as the item
// is read. Nothing reaches the pasteboard before Commit.
class PasteboardWrite {
 public:
  virtual ~PasteboardWrite() = default;
  // One entry of the type list, in item order (a repeated name each time).
  virtual void AddType(const std::string& format) = 0;
  // One item's bytes, copied now; a later item of the same format wins.
  virtual void AddData(const std::string& format, const uint8_t* bytes, size_t length) = 0;
  // Replaces the pasteboard's contents with the gathered ones. False when the
  // platform did not store them: `refusedFormat` then names the format it
  // refused (another application took the pasteboard meanwhile, and its
  // contents stand), or stays unset when nothing was taken (the previous
  // contents are still there).
  virtual bool Commit(std::optional<std::string>& refusedFormat) = 0;
};

// An empty write sized for `itemCount` items.
std::unique_ptr<PasteboardWrite> BeginPasteboardWrite(uint32_t itemCount);

// The type names the pasteboard holds now, in its order.
std::vector<std::string> PasteboardTypes();

// Where the data of one read goes; a platform gives it once, in one of two
// ways, whichever spares a copy.
class PasteboardRead {
 public:
  struct Free {
    void operator()(void* bytes) const { free(bytes); }
  };
  // Bytes from malloc, freed with free.
  using OwnedBytes = std::unique_ptr<void, Free>;

  virtual ~PasteboardRead() = default;
  // Bytes valid only during the call (no data: a null pointer and 0), which
  // the reader copies once.
  virtual void Lend(const uint8_t* bytes, size_t length) = 0;
  // `length` bytes that nothing else refers to, which the reader keeps as
  // they are and frees when done with them.
  virtual void HandOver(OwnedBytes bytes, size_t length) = 0;
};

// Gives the data of one format to `into`.
void ReadPasteboardData(const std::string& format, PasteboardRead& into);

// Empties the pasteboard.
void ClearPasteboard();

// The pasteboard's change count.
int64_t PasteboardChangeCount();

// Whether this process can reach a pasteboard at all (a Mac always can; on
// Linux, an X server). Where it cannot, write, formats, read and clear throw
// instead of answering as an empty pasteboard would; the change count stays.
bool PasteboardReachable();

}  // namespace pastebay
