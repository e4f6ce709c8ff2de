// Registration of the Pastebay module: free functions over the general
// pasteboard, no instance data.
#include <napi.h>

#include "format_list.h"
#include "functions.h"
#include "keep_module_loaded.h"

namespace {

// Plain assignment of nameless functions, in this order. The format list's
// function is compiled first; when it cannot be, loading fails with the reason.
Napi::Object Init(Napi::Env env, Napi::Object exports) {
  KeepModuleLoaded();
  if (!pastebay::InstallFormatList(env)) return exports;
  exports.Set(Napi::String::New(env, "write"), Napi::Function::New<pastebay::Write>(env));
  exports.Set(Napi::String::New(env, "formats"), Napi::Function::New<pastebay::Formats>(env));
  exports.Set(Napi::String::New(env, "clear"), Napi::Function::New<pastebay::Clear>(env));
  exports.Set(Napi::String::New(env, "read"), Napi::Function::New<pastebay::Read>(env));
  exports.Set(Napi::String::New(env, "changeCounter"), Napi::Function::New<pastebay::ChangeCounter>(env));
  return exports;
}

}  // namespace

NODE_API_MODULE(Pastebay, Init)
