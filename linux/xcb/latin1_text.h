// X's STRING type is ISO Latin-1: each byte one character, the code point's
// own value. The X sources hand text on as UTF-8.
#pragma once

#include <cstddef>
#include <string>

namespace quorvel::xcb {

// `length` Latin-1 bytes as UTF-8 (bytes above 0x7f become two bytes each).
std::string Latin1ToUtf8(const char* bytes, size_t length);

}  // namespace quorvel::xcb
