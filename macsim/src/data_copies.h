// Counts the bytes copied into data objects, so a test can show how often a
// payload was copied on its way to the pasteboard.
#pragma once

#include <cstddef>

namespace macsim {

void CountBytesCopiedIntoData(size_t length);

}  // namespace macsim
