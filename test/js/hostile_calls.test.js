'use strict';
// A short run of the seeded hostile-call fuzz (test/fuzz/hostile_calls.js),
// in a process of its own so that a crash fails the test; the sanitizer run
// makes a longer one.
const test = require('node:test');
const { runSeeded } = require('./helpers/seeded_runs');

test('every function answers hostile arguments as the modules say', () => {
  // The fuzz scripts the simulated Mac, so the process answers for it.
  runSeeded('fuzz', ['--seed', '42', '--calls', '3000'], { platform: 'macsim', done: /^done: 3000 calls$/m });
});
