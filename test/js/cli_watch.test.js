'use strict';
// quorvel watch, run as a process: one line per change of the live stream,
// a machine's timeline played step by step, and the ways it ends.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const { writeMachines, runCli, bin } = require('./helpers/cli');

const TIMELINE = {
  processes: [{ pid: 10, bundleId: 'com.example.a' }],
  timeline: [
    { afterMs: 20, process: { pid: 10, input: true } },
    { afterMs: 20, process: { pid: 20, bundleId: 'com.example.b', output: true } },
    // A rename alone is not heard: the new name comes with the next line.
    { afterMs: 20, process: { pid: 20, bundleId: 'com.example.renamed' } },
    { afterMs: 20, removeProcess: 10 },
    // No audio change: no line.
    { afterMs: 20, pasteboard: { items: [{ format: 'public.utf8-plain-text', text: 'x' }] } },
    { afterMs: 20, process: { pid: 20, output: false } },
  ],
};

const { files } = writeMachines({ timeline: TIMELINE, unsupported: { processListSupported: false } });

const a = (inputActive, outputActive) => ({ processId: 10, processName: 'com.example.a', inputActive, outputActive });
const b = (inputActive, outputActive, processName = 'com.example.b') => ({ processId: 20, processName, inputActive, outputActive });
const ISO_TIME = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/;

test('with a timeline, each step that changes the activity gets its line, then watch ends', async () => {
  const result = await runCli(['watch', '--json', '--machine', files.timeline]);
  assert.equal(result.status, 0, result.stderr);
  assert.equal(result.stderr, '');
  const lines = result.stdout.trim().split('\n').map((line) => JSON.parse(line));
  assert.deepEqual(
    lines.map((line) => line.activity),
    [[], [a(true, false)], [a(true, false), b(false, true)], [b(false, true, 'com.example.renamed')], []],
  );
  for (const line of lines) assert.match(line.time, ISO_TIME);
  const times = lines.map((line) => Date.parse(line.time));
  assert.deepEqual(times, [...times].sort((x, y) => x - y));
});

test('human lines: the time, then each process and what it uses', async () => {
  const result = await runCli(['watch', '--machine', files.timeline]);
  assert.equal(result.status, 0, result.stderr);
  const lines = result.stdout.trim().split('\n').map((line) => line.split('  '));
  for (const [time] of lines) assert.match(time, ISO_TIME);
  assert.deepEqual(
    lines.map(([, text]) => text),
    [
      'no audio activity',
      '10 com.example.a: input',
      '10 com.example.a: input; 20 com.example.b: output',
      '20 com.example.renamed: output',
      'no audio activity',
    ],
  );
});

test('--count ends after that many lines; bad counts and unsupported systems exit early', async () => {
  const one = await runCli(['watch', '--count', '1']);
  assert.equal(one.status, 0, one.stderr);
  assert.match(one.stdout, /^\S+Z {2}no audio activity\n$/);

  const two = await runCli(['watch', '--count', '2', '--json', '--machine', files.timeline]);
  assert.equal(two.status, 0, two.stderr);
  assert.deepEqual(two.stdout.trim().split('\n').map((line) => JSON.parse(line).activity), [[], [a(true, false)]]);

  const zero = await runCli(['watch', '--count', '0']);
  assert.equal(zero.status, 2);
  assert.match(zero.stderr, /^quorvel: --count must be at least 1\n/);

  const unsupported = await runCli(['watch', '--machine', files.unsupported]);
  assert.equal(unsupported.status, 5);
  assert.equal(unsupported.stdout, '');
  assert.equal(unsupported.stderr, 'quorvel: this system has no live audio activity\n');
});

test('an interrupt ends watch cleanly with exit 0', async () => {
  const child = spawn(process.execPath, [bin, 'watch'], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, QUORVEL_PLATFORM: 'macsim' },
  });
  let stdout = '';
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const exited = new Promise((resolve) => child.on('close', (status, signal) => resolve({ status, signal })));
  const firstLine = new Promise((resolve) => {
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
      if (stdout.includes('\n')) resolve();
    });
  });
  await Promise.race([firstLine, exited]);
  child.kill('SIGINT');
  const { status, signal } = await exited;
  assert.deepEqual({ status, signal }, { status: 0, signal: null }, stderr);
  assert.match(stdout, /^\S+Z {2}no audio activity\n$/);
});
