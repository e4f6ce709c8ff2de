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

module.exports = { waitFor };
