// The one shape of every read that runs on a host worker thread: a job
// (its input, read on the JavaScript thread, and room for its result) run
// by a Napi::AsyncWorker that settles a promise. A job provides
//   void Execute();                        // worker thread: the read
//   napi_value ToJs(Napi::Env env) const;  // JavaScript thread: the result,
//                                          // nullptr with an exception pending
// Execute reports no error, so a queued read resolves, unless its result
// cannot be made: then the promise rejects with the reason. It always
// settles, unless the environment is torn down first.
#pragma once

#include <napi.h>

#include <utility>

#include "addon.h"
#include "addon_promise.h"

template <typename Job>
class PromiseWorker final : public Napi::AsyncWorker {
 public:
  // Queues the job and returns its promise, or undefined with an exception
  // pending when the host cannot make the promise or the worker. The host
  // deletes the worker once it has settled the promise.
  static Napi::Value Queue(Napi::Env env, Job job) {
    // The promise is made first and checked: an environment that is being
    // torn down (a worker thread terminated while this call runs) refuses
    // it, and cannot even throw then, so nothing may be made of a promise
    // that does not exist.
    SettleablePromise settleable;
    napi_value promise = nullptr;
    if (!settleable.Create(env, PromiseMakerOf(env), &promise)) {
      if (!env.IsExceptionPending()) Napi::Error::New(env).ThrowAsJavaScriptException();
      return env.Undefined();
    }
    auto* worker = new PromiseWorker(env, std::move(settleable), std::move(job));
    // Once the promise exists a failure rejects it rather than throwing.
    if (env.IsExceptionPending() || napi_queue_async_work(env, *worker) != napi_ok) {
      worker->settleable.Reject(Napi::Error::New(env).Value());
      delete worker;
    }
    return Napi::Value(env, promise);
  }

  ~PromiseWorker() override = default;

 protected:
  void Execute() override { job.Execute(); }
  void OnOK() override {
    Napi::Env env = Env();
    const napi_value result = job.ToJs(env);
    if (result != nullptr && !env.IsExceptionPending()) {
      settleable.Resolve(result);
      return;
    }
    // Settling fails while an exception is pending: take it as the reason.
    const Napi::Value reason = env.IsExceptionPending() ? env.GetAndClearPendingException().Value()
                                                        : Napi::Error::New(env, "Failed to create result").Value();
    settleable.Reject(reason);
  }
  void OnError(const Napi::Error& error) override { settleable.Reject(error.Value()); }

 private:
  // The environment-only constructor: async resource name "generic" and a
  // new empty resource object.
  PromiseWorker(Napi::Env env, SettleablePromise settleable, Job job)
      : Napi::AsyncWorker(env), settleable(std::move(settleable)), job(std::move(job)) {}

  // Let go when the worker is deleted, on the JavaScript thread, settled or
  // not: the host deletes it even when its environment is torn down first.
  SettleablePromise settleable;
  Job job;
};
