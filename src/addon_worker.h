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
  // pending when the host cannot make the worker or the promise. The host
  // deletes the worker once it has settled the promise.
  static Napi::Value Queue(Napi::Env env, Job job) {
    auto* worker = new PromiseWorker(env, std::move(job));
    if (env.IsExceptionPending()) {
      delete worker;
      return env.Undefined();
    }
    Napi::Promise promise = worker->deferred.Promise();
    // Once the promise exists a failure rejects it rather than throwing.
    if (napi_queue_async_work(env, *worker) != napi_ok) {
      worker->deferred.Reject(Napi::Error::New(env).Value());
      delete worker;
    }
    return promise;
  }

  ~PromiseWorker() override = default;

 protected:
  void Execute() override { job.Execute(); }
  void OnOK() override {
    Napi::Env env = Env();
    const napi_value result = job.ToJs(env);
    if (result != nullptr && !env.IsExceptionPending()) {
      deferred.Resolve(Napi::Value(env, result));
      return;
    }
    // Settling fails while an exception is pending: take it as the reason.
    const Napi::Value reason = env.IsExceptionPending() ? env.GetAndClearPendingException().Value()
                                                        : Napi::Error::New(env, "Failed to create result").Value();
    deferred.Reject(reason);
  }
  void OnError(const Napi::Error& error) override { deferred.Reject(error.Value()); }

 private:
  // The environment-only constructor: async resource name "generic" and a
  // new empty resource object.
  PromiseWorker(Napi::Env env, Job job)
      : Napi::AsyncWorker(env), deferred(Napi::Promise::Deferred::New(env)), job(std::move(job)) {}

  Napi::Promise::Deferred deferred;
  Job job;
};
