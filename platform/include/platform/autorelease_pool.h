// One autorelease pool for a scope (both sides of the platform seam): what the system's Objective-C calls
// autorelease there is released when it ends. Every call that reaches AppKit,
// TCC, CoreGraphics or the accessibility API from a thread that drains no
// pool of its own (the JavaScript thread, a worker) runs inside one.
#pragma once

#include <platform/CoreFoundation.h>

class AutoreleasePool {
 public:
  AutoreleasePool() : pool_(objc_autoreleasePoolPush()) {}
  ~AutoreleasePool() { objc_autoreleasePoolPop(pool_); }
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

 private:
  void* pool_;
};
