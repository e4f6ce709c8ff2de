'use strict';
// A short run of the seeded hostile-call fuzz (test/fuzz/hostile_calls.js),
// in a process of its own so that a crash fails the test; the sanitizer run
// makes a longer one.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

test('every function answers hostile arguments as the modules say', () => {
  const script = path.join(__dirname, '..', 'fuzz', 'hostile_calls.js');
  // The fuzz scripts the simulated Mac, so the process answers for it.
  const result = spawnSync(process.execPath, [script, '--seed', '42', '--calls', '3000'], {
    encoding: 'utf8',
    timeout: 120000,
    env: { ...process.env, QUORVEL_PLATFORM: 'macsim' },
  });
  assert.equal(result.signal, null, `the fuzz died of ${result.signal}\n${result.stdout}\n${result.stderr}`);
  assert.equal(result.status, 0, `${result.stdout}\n${result.stderr}`);
  assert.match(result.stdout, /^done: 3000 calls$/m);
});
