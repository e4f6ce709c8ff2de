'use strict';
// Worker threads torn down while they call the module: every call made as
// the environment stops must still answer with something the host can use,
// and the seeded stress run of many such workers must end cleanly. Each runs
// in a process of its own, so that a crash fails the test rather than the run.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { hasCommand, needs, toolEnv } = require('./helpers/missing_tool');
const { runSeeded } = require('./helpers/seeded_runs');

const indexPath = require.resolve('../../lib/index.js');
const pendingAtExit = path.join(__dirname, 'fixtures', 'pending_at_worker_exit.js');

function runNode(args) {
  return spawnSync(process.execPath, args, { encoding: 'utf8', timeout: 240000 });
}

// A worker busy calling one method with nothing in between is terminated
// mid-call again and again: the host refuses what the method asks of it
// (a promise, a property) from the moment the stop begins.
test('a method called while its worker stops answers without crashing', () => {
  const calls = {
    getWindows: 'presence.getWindows([])',
    getAccessibilityTree: 'presence.getAccessibilityTree(1, { maxDepth: 1 })',
    requestPermission: "presence.requestPermission('screenRecording')",
    snapshot: 'presence.snapshot()',
  };
  for (const [name, call] of Object.entries(calls)) {
    const result = runNode(['-e', `
      const { Worker } = require('node:worker_threads');
      const source = \`
        const { parentPort } = require('node:worker_threads');
        const presence = require(${JSON.stringify(indexPath)});
        parentPort.postMessage('calling');
        for (;;) ${call};
      \`;
      (async () => {
        for (let round = 0; round < 15; round += 1) {
          const worker = new Worker(source, { eval: true });
          await new Promise((resolve) => worker.once('message', resolve));
          await worker.terminate();
        }
        console.log('done');
      })();
    `]);
    assert.equal(result.signal, null, `${name}: the process died of ${result.signal}\n${result.stderr}`);
    assert.equal(result.status, 0, `${name}: ${result.stderr}`);
    assert.equal(result.stdout, 'done\n', name);
  }
});

test('a seeded stress run of workers torn down under load ends cleanly', () => {
  runSeeded('stress', ['--seed', '20261215', '--workers', '80', '--parallel', '6'], {
    platform: 'macsim',
    done: /^done: 80 workers torn down/m,
  });
});

// Node unloads a module that only a worker loaded once the worker is gone,
// while the system still holds the module's completions.
test('requests answered after the only worker that loaded the module exited do not crash the process', () => {
  const result = runNode([pendingAtExit]);
  assert.equal(result.signal, null, `the process died of ${result.signal}\n${result.stderr}`);
  assert.equal(result.status, 0, result.stderr);
  assert.equal(result.stdout, 'done\n');
});

test('promises still pending when their worker exits leave nothing allocated behind', (t) => {
  if (process.env.LD_PRELOAD) {
    t.skip('valgrind cannot run the sanitizer build');
    return;
  }
  if (!needs(t, hasCommand('valgrind'), 'valgrind')) return;
  const suppressions = path.join(__dirname, 'fixtures', 'ld_so.supp');
  const result = spawnSync('valgrind', ['--leak-check=full', '--show-leak-kinds=definite', '--errors-for-leak-kinds=definite',
    '--error-exitcode=9', `--suppressions=${suppressions}`, process.execPath, pendingAtExit], { encoding: 'utf8', timeout: 240000, env: toolEnv() });
  assert.equal(result.stdout, 'done\n', result.stderr);
  assert.match(result.stderr, /definitely lost: 0 bytes in 0 blocks|All heap blocks were freed/, result.stderr);
  assert.equal(result.status, 0, result.stderr);
});
