'use strict';
// Runs a seeded fuzz or stress script (test/fuzz, test/stress) in a process
// of its own, so that a crash fails the test rather than the run, and checks
// that it ended cleanly with its closing line.
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const scripts = {
  fuzz: path.join(__dirname, '..', '..', 'fuzz', 'hostile_calls.js'),
  stress: path.join(__dirname, '..', '..', 'stress', 'worker_teardown.js'),
};

function runSeeded(name, args, { platform, done }) {
  const result = spawnSync(process.execPath, [scripts[name], ...args], {
    encoding: 'utf8',
    timeout: 240000,
    env: { ...process.env, QUORVEL_PLATFORM: platform },
  });
  assert.equal(result.signal, null, `the ${name} run died of ${result.signal}\n${result.stdout}\n${result.stderr}`);
  assert.equal(result.status, 0, `${result.stdout}\n${result.stderr}`);
  assert.match(result.stdout, done);
}

module.exports = { runSeeded };
