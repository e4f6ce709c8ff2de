// The main run loop, as the services that deliver to it see it.
#pragma once

#include <functional>

namespace macsim {

// Runs `handler` at every turn of the main run loop (on the turning thread).
bool RegisterMainRunLoopTurnHandler(std::function<void()> handler);
// The host runs the main run loop all the time (an application host):
// every change delivered to it shows at once.
bool MainRunLoopTurnsByItself();

}  // namespace macsim
