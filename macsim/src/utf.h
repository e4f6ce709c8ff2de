// UTF-8 facts the simulated strings need.
#pragma once

#include <cstddef>
#include <string>

namespace macsim {

bool IsValidUtf8(const char* text, size_t length);
// Number of UTF-16 code units the text takes; the text must be valid UTF-8.
size_t Utf16Length(const std::string& utf8);

}  // namespace macsim
