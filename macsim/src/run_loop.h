// The main run loop, as the services that deliver to it see it.
#pragma once

#include <functional>

namespace macsim {

// Offers every turn of the main run loop to `handler` (on the turning thread).
// A handler answers whether it handled a source: one pending delivery, such
// as one workspace notification. As on a Mac, one zero-second pass handles
// at most one source, so the first handler that handles one ends the pass.
bool RegisterMainRunLoopTurnHandler(std::function<bool()> handler);
// The host runs the main run loop all the time (an application host):
// every change delivered to it shows at once.
bool MainRunLoopTurnsByItself();

}  // namespace macsim
