/*
 * Converts byte by byte; no input fails, and zero bytes are kept.
 */
#include "latin1_text.h"

namespace quorvel::xcb {

std::string Latin1ToUtf8(const char* bytes, size_t length) {
  std::string text;
  text.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      text.push_back(static_cast<char>(byte));
    } else {
      // 0xE9 becomes 0xC3 0xA9: its top two bits go here, its low six in the next byte.
      text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

}  // namespace quorvel::xcb
