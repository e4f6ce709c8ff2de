// Stand-in for the SDK's ApplicationServices (the Accessibility interface)
// when the Apple side is compiled off a Mac: macsim's declarations, which
// follow the documented C interface.
#pragma once

#include <macsim/ApplicationServices.h>
