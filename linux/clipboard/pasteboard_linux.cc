// Pastebay's platform operations on the X clipboard: writes and clears go
// through the process's owner thread, reads ask whoever owns the clipboard.
// The Mac's common names also reach, and are found under, the X targets
// other applications use (mac_format_names.h).
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clipboard_owner.h"
#include "mac_format_names.h"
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
    if (owner == nullptr) return false;
    OfferXTargetsOfMacNames();
    return owner->Own(std::move(formats_));
  }

 private:
  // After the caller's own formats: the X targets of each Mac name written,
  // unless the caller wrote that target itself (its bytes then stand) or an
  // earlier Mac name already offers it.
  void OfferXTargetsOfMacNames() {
    const size_t written = formats_.size();
    for (size_t i = 0; i < written; ++i) {
      if (!quorvel::linux_clipboard::IsMacFormatName(formats_[i].first)) continue;
      // Copied: appending below may move the entries.
      const auto [name, bytes] = formats_[i];
      for (auto& target : quorvel::linux_clipboard::XTargetsForWrite(name, bytes)) {
        if (Find(target.first) == formats_.end()) formats_.push_back(std::move(target));
      }
    }
  }

  ClipboardFormats::iterator Find(const std::string& format) {
    return std::find_if(formats_.begin(), formats_.end(), [&](const auto& entry) { return entry.first == format; });
  }

  ClipboardFormats formats_;
};

}  // namespace

std::unique_ptr<PasteboardWrite> BeginPasteboardWrite(uint32_t itemCount) {
  return std::make_unique<LinuxPasteboardWrite>(itemCount);
}

// The owner's targets in its order, then the Mac names its X targets
// offer, so that a caller who looks for `public.html` finds a browser's copy.
std::vector<std::string> PasteboardTypes() {
  std::vector<std::string> types = quorvel::linux_clipboard::ReadSelectionFormats();
  for (std::string& name : quorvel::linux_clipboard::MacNamesOffered(types)) types.push_back(std::move(name));
  return types;
}

namespace {

// A Mac name: under that name where the owner offers it (another process of
// ours), else from the first of its X targets the owner offers and that
// converts. One list of targets first, so an owner that answers nothing
// costs one time-out, not one per target.
std::string CopyOf(const quorvel::linux_clipboard::SelectionBytes& bytes) {
  return bytes.size() == 0 ? std::string() : std::string(bytes.data(), bytes.size());
}

std::optional<std::string> ReadMacFormat(const std::string& macName) {
  using namespace quorvel::linux_clipboard;
  const std::vector<std::string> offered = ReadSelectionFormats();
  const auto offers = [&](const std::string& name) { return std::find(offered.begin(), offered.end(), name) != offered.end(); };
  if (offers(macName)) {
    std::optional<SelectionBytes> bytes = ReadSelection(macName);
    if (!bytes) return std::nullopt;
    return CopyOf(*bytes);
  }
  for (const std::string& target : XTargetsForRead(macName)) {
    if (!offers(target)) continue;
    std::optional<SelectionBytes> bytes = ReadSelection(target);
    if (!bytes) continue;
    if (std::optional<std::string> converted = FromXTarget(macName, target, CopyOf(*bytes))) return converted;
  }
  return std::nullopt;
}

}  // namespace

// A Mac name's bytes may have been converted, and are lent; a plain read's
// are the reader's own, and handed over as they are.
void ReadPasteboardData(const std::string& format, PasteboardRead& into) {
  using quorvel::linux_clipboard::SelectionBytes;
  if (quorvel::linux_clipboard::IsMacFormatName(format)) {
    const std::optional<std::string> bytes = ReadMacFormat(format);
    if (!bytes || bytes->empty()) {
      into.Lend(nullptr, 0);
      return;
    }
    into.Lend(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    return;
  }
  std::optional<SelectionBytes> bytes = quorvel::linux_clipboard::ReadSelection(format);
  if (!bytes || bytes->size() == 0) {
    into.Lend(nullptr, 0);
    return;
  }
  const size_t length = bytes->size();
  into.HandOver(PasteboardRead::OwnedBytes(bytes->Release().release()), length);
}

void ClearPasteboard() {
  if (ClipboardOwner* owner = ClipboardOwner::Instance()) owner->Clear();
}

int64_t PasteboardChangeCount() {
  ClipboardOwner* owner = ClipboardOwner::Instance();
  return owner != nullptr ? owner->ChangeCount() : 0;
}

// The X server is the clipboard's service; without one (no DISPLAY, a
// display nobody serves) nothing can be read or owned.
bool PasteboardReachable() { return ClipboardOwner::Instance()->Reachable(); }

}  // namespace pastebay
