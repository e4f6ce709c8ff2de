'use strict';
// What every JavaScript test needs: the modules, the machine that scripts
// them, and a way to wait for a condition on real threads.
const macsim = require('../../../lib/macsim.js');
const presence = require('../../../lib/index.js');
const { binaryPath } = require('../../../lib/native.js');

// Polls until `condition()` is truthy; rejects after `timeoutMs`.
async function waitFor(condition, { timeoutMs = 10000, intervalMs = 5, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
}

module.exports = { presence, macsim, binaryPath, waitFor };
