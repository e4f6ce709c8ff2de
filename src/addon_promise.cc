#include "addon_promise.h"

namespace {

// The promise being made on this thread. The Promise constructor calls the
// executor at once, before it returns; a promise hook of the caller's may
// make another promise of ours in between, so each making keeps the one it
// interrupted and puts it back.
thread_local SettleablePromise* tMaking = nullptr;

}  // namespace

napi_status SettleablePromise::NewExecutor(napi_env env, napi_value* executor) {
  return napi_create_function(env, "executor", NAPI_AUTO_LENGTH, Executor, nullptr, executor);
}

// Called by the Promise constructor with the promise's resolve and reject
// functions: keeps a reference to each.
napi_value SettleablePromise::Executor(napi_env env, napi_callback_info info) {
  SettleablePromise* promise = tMaking;
  tMaking = nullptr;
  size_t count = 2;
  napi_value functions[2] = {nullptr, nullptr};
  if (promise == nullptr || napi_get_cb_info(env, info, &count, functions, nullptr, nullptr) != napi_ok || count < 2) {
    return nullptr;
  }
  if (napi_create_reference(env, functions[0], 1, &promise->resolve_) != napi_ok ||
      napi_create_reference(env, functions[1], 1, &promise->reject_) != napi_ok) {
    promise->Release();
  }
  return nullptr;
}

bool SettleablePromise::Create(napi_env env, const PromiseMaker& maker, napi_value* promise) {
  Release();
  env_ = env;
  if (maker.promiseConstructor == nullptr || maker.executor == nullptr) return false;
  SettleablePromise* const interrupted = tMaking;
  tMaking = this;
  const napi_status made = napi_new_instance(env, maker.promiseConstructor, 1, &maker.executor, promise);
  tMaking = interrupted;
  if (made != napi_ok) Release();
  return made == napi_ok && resolve_ != nullptr && reject_ != nullptr;
}

void SettleablePromise::Settle(napi_ref function, napi_value value) {
  if (function == nullptr) return;
  napi_value settle = nullptr;
  napi_value undefined = nullptr;
  if (napi_get_reference_value(env_, function, &settle) == napi_ok && settle != nullptr &&
      napi_get_undefined(env_, &undefined) == napi_ok) {
    napi_call_function(env_, undefined, settle, 1, &value, nullptr);
  }
  Release();
}

void SettleablePromise::Release() {
  if (resolve_ != nullptr) napi_delete_reference(env_, resolve_);
  if (reject_ != nullptr) napi_delete_reference(env_, reject_);
  resolve_ = nullptr;
  reject_ = nullptr;
}
