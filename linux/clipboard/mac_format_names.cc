// The table of Mac names and their X targets, and the conversions between
// the two forms (see mac_format_names.h).
#include "mac_format_names.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>

#include "latin1_text.h"

namespace quorvel::linux_clipboard {
namespace {

// How a target's bytes relate to the Mac name's.
enum class Encoding {
  kUtf8Text,    // the same bytes, when they are UTF-8
  kLatin1Text,  // UTF-8 text as ISO Latin-1 (X's STRING), when every character has a Latin-1 byte
  kSame,        // the same bytes, whatever they are
  kRtf,         // the same bytes, when they open an RTF document
  kPng,         // the same bytes, when they open with the PNG signature
  kUriList,     // one file: URL as a one-line text/uri-list
};

struct XTarget {
  const char* name;
  Encoding encoding;
  bool readable;  // whether a read of the Mac name may take its bytes from it
};

struct MacFormat {
  const char* name;
  std::vector<XTarget> targets;
};

const std::vector<MacFormat>& Table() {
  static const std::vector<MacFormat> table = {
      {"public.utf8-plain-text",
       {{"UTF8_STRING", Encoding::kUtf8Text, true},
        {"text/plain;charset=utf-8", Encoding::kUtf8Text, true},
        {"STRING", Encoding::kLatin1Text, true},
        {"TEXT", Encoding::kLatin1Text, false}}},
      {"public.html", {{"text/html", Encoding::kSame, true}}},
      {"public.rtf", {{"text/rtf", Encoding::kRtf, true}}},
      {"public.png", {{"image/png", Encoding::kPng, true}}},
      {"public.file-url", {{"text/uri-list", Encoding::kUriList, true}}},
  };
  return table;
}

const MacFormat* Find(const std::string& name) {
  for (const MacFormat& format : Table()) {
    if (name == format.name) return &format;
  }
  return nullptr;
}

// Decodes the UTF-8 character at `at`, advancing past it; false for bytes
// that are not UTF-8 (overlong forms, surrogates and values past U+10FFFF
// included).
bool NextCodePoint(const std::string& text, size_t& at, uint32_t& codePoint) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  size_t length = 0;
  uint32_t minimum = 0;
  if (lead < 0x80) {
    codePoint = lead;
    at += 1;
    return true;
  } else if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, codePoint = lead & 0x1f, minimum = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, codePoint = lead & 0x0f, minimum = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, codePoint = lead & 0x07, minimum = 0x10000;
  } else {
    return false;
  }
  if (text.size() - at < length) return false;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return false;
    codePoint = (codePoint << 6) | (byte(at + i) & 0x3f);
  }
  if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff)) return false;
  at += length;
  return true;
}

bool IsUtf8(const std::string& text) {
  uint32_t codePoint = 0;
  for (size_t at = 0; at < text.size();) {
    if (!NextCodePoint(text, at, codePoint)) return false;
  }
  return true;
}

// UTF-8 text as Latin-1; none when it is not UTF-8 or holds a character
// beyond U+00FF.
std::optional<std::string> Utf8ToLatin1(const std::string& text) {
  std::string latin1;
  latin1.reserve(text.size());
  uint32_t codePoint = 0;
  for (size_t at = 0; at < text.size();) {
    if (!NextCodePoint(text, at, codePoint) || codePoint > 0xff) return std::nullopt;
    latin1.push_back(static_cast<char>(codePoint));
  }
  return latin1;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// A file: URL, whatever the case of its scheme.
bool IsFileUrl(const std::string& text) {
  if (text.size() < 5) return false;
  std::string scheme = text.substr(0, 5);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme == "file:";
}

// The bytes of `target` for a write of `bytes` under its Mac name; none
// where they do not fit.
std::optional<ClipboardBytes> ForTarget(Encoding encoding, const ClipboardBytes& bytes) {
  const std::string& data = *bytes;
  switch (encoding) {
    case Encoding::kUtf8Text:
      if (!IsUtf8(data)) return std::nullopt;
      return bytes;
    case Encoding::kLatin1Text: {
      std::optional<std::string> latin1 = Utf8ToLatin1(data);
      if (!latin1) return std::nullopt;
      if (*latin1 == data) return bytes;  // ASCII: the same bytes, shared
      return std::make_shared<const std::string>(std::move(*latin1));
    }
    case Encoding::kSame:
      return bytes;
    case Encoding::kRtf:
      if (!StartsWith(data, "{\\rtf")) return std::nullopt;
      return bytes;
    case Encoding::kPng:
      if (!StartsWith(data, std::string("\x89PNG\r\n\x1a\n", 8))) return std::nullopt;
      return bytes;
    case Encoding::kUriList:
      // One URL on one line: a line break or a NUL inside would make it
      // another list, or none.
      if (!IsFileUrl(data) || !IsUtf8(data) || data.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        return std::nullopt;
      }
      return std::make_shared<const std::string>(data + "\r\n");
  }
  return std::nullopt;
}

// The first file: URL of a text/uri-list (lines end in CRLF, or LF from
// lenient writers; lines opening with '#' are comments).
std::optional<std::string> FirstFileUrl(const std::string& list) {
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != '#' && IsFileUrl(line)) return line;
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

bool IsMacFormatName(const std::string& name) { return Find(name) != nullptr; }

ClipboardFormats XTargetsForWrite(const std::string& macName, const ClipboardBytes& bytes) {
  ClipboardFormats offered;
  const MacFormat* format = Find(macName);
  if (format == nullptr || bytes == nullptr) return offered;
  for (const XTarget& target : format->targets) {
    if (std::optional<ClipboardBytes> converted = ForTarget(target.encoding, bytes)) {
      offered.emplace_back(target.name, std::move(*converted));
    }
  }
  return offered;
}

std::vector<std::string> XTargetsForRead(const std::string& macName) {
  std::vector<std::string> names;
  if (const MacFormat* format = Find(macName)) {
    for (const XTarget& target : format->targets) {
      if (target.readable) names.emplace_back(target.name);
    }
  }
  return names;
}

std::optional<std::string> FromXTarget(const std::string& macName, const std::string& target, std::string bytes) {
  const MacFormat* format = Find(macName);
  if (format == nullptr) return std::nullopt;
  for (const XTarget& candidate : format->targets) {
    if (!candidate.readable || target != candidate.name) continue;
    switch (candidate.encoding) {
      case Encoding::kLatin1Text: return xcb::Latin1ToUtf8(bytes.data(), bytes.size());
      case Encoding::kUriList: return FirstFileUrl(bytes);
      default: return bytes;
    }
  }
  return std::nullopt;
}

std::vector<std::string> MacNamesOffered(const std::vector<std::string>& targets) {
  const auto offers = [&](const std::string& name) { return std::find(targets.begin(), targets.end(), name) != targets.end(); };
  std::vector<std::string> names;
  for (const MacFormat& format : Table()) {
    if (offers(format.name)) continue;
    const bool viaX = std::any_of(format.targets.begin(), format.targets.end(),
                                  [&](const XTarget& target) { return target.readable && offers(target.name); });
    if (viaX) names.emplace_back(format.name);
  }
  return names;
}

}  // namespace quorvel::linux_clipboard
