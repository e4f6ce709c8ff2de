'use strict';
// The seeded hostile-call fuzz and the worker-teardown stress against this
// machine's real Linux backend, in the private desktop session: real
// applications, another application's copy on the clipboard, recording and
// playing processes coming and going. Each run is a process of its own, so
// that a crash fails the test; the sanitizer run makes longer ones.
const test = require('node:test');
const { useLinuxSession } = require('./helpers/desktop_session');
const { missingProgramsReason } = require('./helpers/programs');
const { runSeeded } = require('./helpers/seeded_runs');

const session = useLinuxSession();
const skip = session.skip || missingProgramsReason(['xclip', 'python-gtk']);

test('every function answers hostile arguments as the modules say, and failed writes keep the other application\'s copy', { skip }, () => {
  runSeeded('fuzz', ['--seed', '42', '--calls', '3000'], { platform: 'linux', done: /^done: 3000 calls$/m });
});

test('workers torn down under load, with streams, reads and the clipboard in use, end cleanly', { skip }, () => {
  runSeeded('stress', ['--seed', '20261215', '--workers', '60', '--parallel', '6'], {
    platform: 'linux',
    done: /^done: 60 workers torn down/m,
  });
});
