// The consent service's private framework, loaded once per process at run time.
#pragma once

#include <platform/TCC.h>

struct TccFunctions {
  TCCAccessPreflightFunction preflight = nullptr;
  TCCAccessRequestFunction request = nullptr;
};

// Loads the framework on the first call from any thread (concurrent first
// callers wait for that one load); either entry point may be null. A failed
// load is not retried.
const TccFunctions& Tcc();
