'use strict';
// Watching promises settle without waiting on them.

// Whether a promise has settled yet, read without waiting for it.
function track(promise) {
  const state = { settled: false };
  promise.then(() => {
    state.settled = true;
  });
  return state;
}

// A few turns of the event loop: whatever was already queued to the
// JavaScript thread has been delivered by then.
async function loopTurns(count = 3) {
  for (let i = 0; i < count; i += 1) await new Promise((resolve) => setImmediate(resolve));
}

module.exports = { track, loopTurns };
