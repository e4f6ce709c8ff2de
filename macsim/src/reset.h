// Each service of the machine registers how it returns to its initial state;
// control::Reset runs them all.
#pragma once

#include <functional>

namespace macsim {

bool RegisterReset(std::function<void()> reset);
void ResetAll();

}  // namespace macsim
