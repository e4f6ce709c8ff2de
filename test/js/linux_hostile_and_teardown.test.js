'use strict';
// The seeded hostile-call fuzz and the worker-teardown stress against this
// machine's real Linux backend, in the private desktop session: real
// applications, another application's copy on the clipboard, recording and
// playing processes coming and going. Each run is a process of its own, so
// that a crash fails the test; the sanitizer run makes longer ones.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { useDesktopSession } = require('./helpers/desktop_session');
const { missingProgramsReason } = require('./helpers/programs');

const session = useDesktopSession();
const skip = session.skip || missingProgramsReason(['xclip', 'python-gtk']);

function run(script, args) {
  return spawnSync(process.execPath, [path.join(__dirname, '..', ...script), ...args], {
    encoding: 'utf8',
    timeout: 240000,
    env: { ...process.env, QUORVEL_PLATFORM: 'linux' },
  });
}

test('every function answers hostile arguments as the modules say, and failed writes keep the other application\'s copy', { skip }, () => {
  const result = run(['fuzz', 'hostile_calls.js'], ['--seed', '42', '--calls', '3000']);
  assert.equal(result.signal, null, `the fuzz died of ${result.signal}\n${result.stdout}\n${result.stderr}`);
  assert.equal(result.status, 0, `${result.stdout}\n${result.stderr}`);
  assert.match(result.stdout, /^done: 3000 calls$/m);
});

test('workers torn down under load, with streams, reads and the clipboard in use, end cleanly', { skip }, () => {
  const result = run(['stress', 'worker_teardown.js'], ['--seed', '20261215', '--workers', '60', '--parallel', '6']);
  assert.equal(result.signal, null, `the stress run died of ${result.signal}\n${result.stdout}\n${result.stderr}`);
  assert.equal(result.status, 0, `${result.stdout}\n${result.stderr}`);
  assert.match(result.stdout, /^done: 60 workers torn down/m);
});
