// Keeps the module that calls it in memory until the process exits.
//
// Node unloads a module that a worker thread loaded once that worker's
// environment is gone. Our code may still be needed then: the system holds
// completions of ours (a permission prompt can be answered minutes later, by
// a completion whose code is in the module), and threads of ours may still
// be finishing. Code unmapped under them would crash the whole process.
#pragma once

void KeepModuleLoaded();
