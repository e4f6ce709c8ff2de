// Registration of the Pastebay module: free functions over the general
// pasteboard, no instance data.
#include <napi.h>

namespace {

Napi::Object Init(Napi::Env, Napi::Object exports) { return exports; }

}  // namespace

NODE_API_MODULE(Pastebay, Init)
