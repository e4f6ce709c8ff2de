/*
 * Walks UTF-8 byte by byte, without building a decoded copy, to validate it or to count its UTF-16
 * units.
 */
#include "utf.h"

#include <cstdint>

namespace macsim {

bool IsValidUtf8(const char* text, size_t length) {
  const auto* s = reinterpret_cast<const uint8_t*>(text);
  size_t i = 0;
  while (i < length) {
    const uint8_t lead = s[i];
    size_t extra;
    uint32_t minimum;
    uint32_t code;
    if (lead < 0x80) { ++i; continue; }
    if ((lead & 0xE0) == 0xC0) { extra = 1; minimum = 0x80; code = lead & 0x1F; }
    else if ((lead & 0xF0) == 0xE0) { extra = 2; minimum = 0x800; code = lead & 0x0F; }
    else if ((lead & 0xF8) == 0xF0) { extra = 3; minimum = 0x10000; code = lead & 0x07; }
    else return false;
    for (size_t k = 1; k <= extra; ++k) {
      // The bound is tested first, so a sequence cut off by the end is rejected before its missing
      // byte is read.
      if (i + k >= length || (s[i + k] & 0xC0) != 0x80) return false;
      code = (code << 6) | (s[i + k] & 0x3F);
    }
    // C0 80 decodes to 0, below its minimum 0x80, so this overlong form fails; ED A0 80 gives the
    // surrogate 0xD800.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

size_t Utf16Length(const std::string& utf8) {
  size_t units = 0;
  // Unsigned, because a negative char would never compare >= 0xF0.
  for (unsigned char c : utf8) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    units += (c >= 0xF0) ? 2 : 1;      // four-byte sequences need a surrogate pair
  }
  return units;
}

}  // namespace macsim
