// Pastebay's platform operations on the X clipboard: writes and clears go
// through the process's owner thread, reads ask whoever owns the clipboard.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clipboard_owner.h"
#include "pasteboard.h"
#include "selection_reader.h"

namespace pastebay {
namespace {

using quorvel::linux_clipboard::ClipboardBytes;
using quorvel::linux_clipboard::ClipboardFormats;
using quorvel::linux_clipboard::ClipboardOwner;

// The formats are the type list's names, each once in first-seen order; the
// data of a name is its last item's, and a name with none serves no bytes.
class LinuxPasteboardWrite : public pastebay::PasteboardWrite {
 public:
  explicit LinuxPasteboardWrite(uint32_t itemCount) { formats_.reserve(itemCount); }

  void AddType(const std::string& format) override {
    if (Find(format) == formats_.end()) formats_.emplace_back(format, std::make_shared<const std::string>());
  }

  void AddData(const std::string& format, const uint8_t* bytes, size_t length) override {
    const auto found = Find(format);
    if (found == formats_.end()) return;  // not in the type list: stored nowhere, as on the Mac
    found->second = std::make_shared<const std::string>(reinterpret_cast<const char*>(bytes), length);
  }

  bool Commit(std::optional<std::string>& /*refusedFormat*/) override {
    ClipboardOwner* owner = ClipboardOwner::Instance();
    return owner != nullptr && owner->Own(std::move(formats_));
  }

 private:
  ClipboardFormats::iterator Find(const std::string& format) {
    return std::find_if(formats_.begin(), formats_.end(), [&](const auto& entry) { return entry.first == format; });
  }

  ClipboardFormats formats_;
};

}  // namespace

std::unique_ptr<PasteboardWrite> BeginPasteboardWrite(uint32_t itemCount) {
  return std::make_unique<LinuxPasteboardWrite>(itemCount);
}

std::vector<std::string> PasteboardTypes() { return quorvel::linux_clipboard::ReadSelectionFormats(); }

void ReadPasteboardData(const std::string& format, const std::function<void(const uint8_t*, size_t)>& use) {
  const std::optional<quorvel::linux_clipboard::SelectionBytes> bytes = quorvel::linux_clipboard::ReadSelection(format);
  if (!bytes || bytes->size() == 0) {
    use(nullptr, 0);
    return;
  }
  use(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
}

void ClearPasteboard() {
  if (ClipboardOwner* owner = ClipboardOwner::Instance()) owner->Clear();
}

int64_t PasteboardChangeCount() {
  ClipboardOwner* owner = ClipboardOwner::Instance();
  return owner != nullptr ? owner->ChangeCount() : 0;
}

}  // namespace pastebay
