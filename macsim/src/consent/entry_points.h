// The simulated consent framework as the loader sees it: which image a load
// finds, and the entry points each image offers.
#pragma once

#include <string>

#include "macsim/TCC.h"
#include "macsim_control/consent.h"

namespace macsim::consent {

control::ConsentFramework ChosenFramework();
// The entry point `name` of the framework variant, or null when it lacks it.
void* FindSymbol(control::ConsentFramework framework, const char* name);

int AccessPreflight(CFStringRef service, CFDictionaryRef options);
void AccessRequest(CFStringRef service, CFDictionaryRef options, const TCCAccessRequestCompletion& completion);

// The UTF-8 text of a service name; empty for null or a non-string.
std::string ServiceName(CFStringRef service);

}  // namespace macsim::consent
