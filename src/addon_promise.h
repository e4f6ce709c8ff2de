// A promise settled through references to its own resolve and reject
// functions. Node-API frees a napi_deferred only when it settles the
// promise, and an environment that is being torn down settles nothing: each
// deferred still pending when a worker thread exits would stay allocated for
// the life of the process. A reference can always be deleted, settled or not.
#pragma once

#include <node_api.h>

// What an environment makes its promises with: its own Promise, taken when
// the module loaded (before any caller could replace the global), and one
// native executor shared by every promise.
struct PromiseMaker {
  napi_value promiseConstructor = nullptr;
  napi_value executor = nullptr;
};

class SettleablePromise {
 public:
  SettleablePromise() = default;
  SettleablePromise(const SettleablePromise&) = delete;
  SettleablePromise& operator=(const SettleablePromise&) = delete;
  // Takes the other's references.
  SettleablePromise(SettleablePromise&& other) noexcept
      : env_(other.env_), resolve_(other.resolve_), reject_(other.reject_) {
    other.resolve_ = nullptr;
    other.reject_ = nullptr;
  }
  SettleablePromise& operator=(SettleablePromise&&) = delete;
  // On the JavaScript thread of the environment that made the promise.
  ~SettleablePromise() { Release(); }

  // The executor of an environment's PromiseMaker, made once.
  static napi_status NewExecutor(napi_env env, napi_value* executor);

  // Makes the pending promise. False when it could not be made: an
  // exception may be pending then.
  bool Create(napi_env env, const PromiseMaker& maker, napi_value* promise);

  // Settles the promise, at most once; later calls do nothing. An environment
  // that cannot run JavaScript any more (torn down) leaves it pending, and
  // its references are let go all the same.
  void Resolve(napi_value value) { Settle(resolve_, value); }
  void Reject(napi_value reason) { Settle(reject_, reason); }

 private:
  static napi_value Executor(napi_env env, napi_callback_info info);
  void Settle(napi_ref function, napi_value value);
  void Release();

  napi_env env_ = nullptr;
  napi_ref resolve_ = nullptr;
  napi_ref reject_ = nullptr;
};
