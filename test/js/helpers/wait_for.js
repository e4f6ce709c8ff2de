'use strict';
// Waiting for a condition on real threads: polls, never assumes a speed.

// Polls until `condition()` (or the promise it returns) is truthy; rejects
// after `timeoutMs`.
async function waitFor(condition, { timeoutMs = 10000, intervalMs = 5, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
}

// `promise`, or a rejection naming `what` once `timeoutMs` have passed or,
// when given, `child` has exited first: a program that stalls or dies fails
// the test instead of hanging it.
function settleWithin(promise, { timeoutMs = 20000, what = 'an answer', child = null } = {}) {
  let timer = null;
  let onExit = null;
  const limit = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), timeoutMs);
    if (child !== null) {
      onExit = (code, signal) => reject(new Error(`the program ended (${signal ?? code}) before ${what}`));
      child.once('exit', onExit);
    }
  });
  return Promise.race([promise, limit]).finally(() => {
    clearTimeout(timer);
    if (onExit !== null) child.removeListener('exit', onExit);
  });
}

module.exports = { waitFor, settleWithin };
