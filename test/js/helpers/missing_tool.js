'use strict';
// A test that needs a program this machine lacks says so and skips; in CI
// (CI=true) the missing program is a failure instead.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');

// The environment for build tools and other programs that do not load the
// modules: without a preloaded sanitizer runtime (the sanitizer run preloads
// one into node and so into every child).
function toolEnv(extra = {}) {
  const env = { ...process.env, ...extra };
  delete env.LD_PRELOAD;
  return env;
}

function hasCommand(command, args = ['--version']) {
  const result = spawnSync(command, args, { encoding: 'utf8', env: toolEnv() });
  return !result.error && result.status === 0;
}

// Returns true when the test may go on; otherwise skips it (or fails in CI).
function needs(t, available, what) {
  if (available) return true;
  const message = `needs ${what}, which this machine lacks`;
  if (process.env.CI === 'true') assert.fail(message);
  t.skip(message);
  return false;
}

// A whole file's skip reason: `reason` when something it needs is missing
// (in CI a test named `what` fails with it instead), else false.
function missingReason(what, reason) {
  if (!reason) return false;
  if (process.env.CI === 'true') test(what, () => assert.fail(reason));
  return reason;
}

module.exports = { hasCommand, missingReason, needs, toolEnv };
