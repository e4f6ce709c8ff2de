// The one shape of every read that runs on a host worker thread: a job
// (its input, read on the JavaScript thread, and room for its result) run
// by a Napi::AsyncWorker that settles a promise. A job provides
//   void Execute();                        // worker thread: the read
//   napi_value ToJs(Napi::Env env) const;  // JavaScript thread: the result,
//                                          // nullptr with an exception pending
// Execute reports no error, so a queued read resolves, unless its result
// cannot be made: then the promise rejects with the reason. It always settles.
#pragma once

#include <napi.h>

#include <utility>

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
    napi_deferred deferred = nullptr;
    napi_value promise = nullptr;
    if (napi_create_promise(env, &deferred, &promise) != napi_ok) {
      if (!env.IsExceptionPending()) Napi::Error::New(env).ThrowAsJavaScriptException();
      return env.Undefined();
    }
    auto* worker = new PromiseWorker(env, deferred, std::move(job));
    // Once the promise exists a failure rejects it rather than throwing.
    if (env.IsExceptionPending()) {
      napi_value error = Napi::Error::New(env).Value();
      napi_reject_deferred(env, deferred, error);
      delete worker;
    } else if (napi_queue_async_work(env, *worker) != napi_ok) {
      napi_reject_deferred(env, deferred, Napi::Error::New(env).Value());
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
      napi_resolve_deferred(env, deferred, result);
      return;
    }
    // Settling fails while an exception is pending: take it as the reason.
    const Napi::Value reason = env.IsExceptionPending() ? env.GetAndClearPendingException().Value()
                                                        : Napi::Error::New(env, "Failed to create result").Value();
    napi_reject_deferred(env, deferred, reason);
  }
  void OnError(const Napi::Error& error) override { napi_reject_deferred(Env(), deferred, error.Value()); }

 private:
  // The environment-only constructor: async resource name "generic" and a
  // new empty resource object.
  PromiseWorker(Napi::Env env, napi_deferred deferred, Job job)
      : Napi::AsyncWorker(env), deferred(deferred), job(std::move(job)) {}

  const napi_deferred deferred;
  Job job;
};
