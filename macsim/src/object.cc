/*
 * Counts references and live objects, and keeps a stack of autorelease pools for each thread. An
 * object is counted from construction until it is deleted or made immortal. Autorelease hands a
 * reference to the innermost pool, and popping that pool releases it.
 */
#include "object.h"

#include <mutex>

namespace macsim {
namespace {

std::atomic<long> g_liveObjects{0};

// One stack of pools per thread; a pool is the list of objects put into it.
thread_local std::vector<std::vector<const Object*>> t_pools;

}  // namespace

Object::Object(TypeId type) : type_(type) { g_liveObjects.fetch_add(1, std::memory_order_relaxed); }

Object::~Object() {
  if (!immortal_) g_liveObjects.fetch_sub(1, std::memory_order_relaxed);
}

void Object::Release() const {
  if (immortal_) return;
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void Object::MakeImmortal() {
  if (immortal_) return;
  // A plain bool, so set it before other threads can see the object.
  immortal_ = true;
  g_liveObjects.fetch_sub(1, std::memory_order_relaxed);
}

void Autorelease(const Object* object) {
  if (object == nullptr || t_pools.empty()) return;
  t_pools.back().push_back(object);
}

long LiveObjectCount() { return g_liveObjects.load(std::memory_order_relaxed); }

CFStringRef ImmortalString(const char* text) {
  auto* string = new __CFString(text);
  string->MakeImmortal();
  return string;
}

}  // namespace macsim

extern "C" void* objc_autoreleasePoolPush(void) {
  macsim::t_pools.emplace_back();
  // The token is the depth after the push: 1 for the first pool, so never null.
  return reinterpret_cast<void*>(macsim::t_pools.size());
}

extern "C" void objc_autoreleasePoolPop(void* pool) {
  // Popping a pool also pops every pool pushed after it.
  const size_t depth = reinterpret_cast<size_t>(pool);
  while (!macsim::t_pools.empty() && macsim::t_pools.size() >= depth) {
    // Taken off the stack before releasing, because a destructor may itself autorelease or push a
    // pool.
    std::vector<const macsim::Object*> objects = std::move(macsim::t_pools.back());
    macsim::t_pools.pop_back();
    for (const macsim::Object* object : objects) object->Release();
  }
}
