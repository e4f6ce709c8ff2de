'use strict';
// The live activity stream as JavaScript sees it. The machine runs on the
// manual clock: advance() fires the monitor's refresh and returns once the
// monitor has handed its list over; the listener then runs on this thread.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const { Worker } = require('node:worker_threads');
const { presence, macsim, waitFor } = require('./helpers/env');

const REFRESH_MS = 25;
const indexPath = require.resolve('../../lib/index.js');
const macsimPath = require.resolve('../../lib/macsim.js');

function recorder() {
  const calls = [];
  const listener = (list) => calls.push(list);
  return { calls, listener };
}

function activity(processId, processName, inputActive, outputActive) {
  return { processId, processName, inputActive, outputActive };
}

// Changes the machine and lets the monitor's refresh run.
function change(fn) {
  fn();
  macsim.advance(REFRESH_MS);
}

test.before(() => macsim.useManualClock());
test.beforeEach(() => {
  presence.stop();
  macsim.reset();
});
test.after(() => presence.stop());

test('the first call carries the current list, even an empty one', async () => {
  const { calls, listener } = recorder();
  assert.equal(presence.start(listener), true);
  await waitFor(() => calls.length === 1, { what: 'first call' });
  assert.deepEqual(calls[0], []);
});

test('an equal list causes no call; a changed one does', async () => {
  const caller = macsim.addProcess({ pid: 10, bundleId: 'com.example.call', input: true });
  const { calls, listener } = recorder();
  presence.start(listener);
  await waitFor(() => calls.length === 1);
  change(() => macsim.notify(1, 'prs#')); // a refresh with nothing changed
  change(() => macsim.setProcessOutput(caller, true));
  await waitFor(() => calls.length === 2);
  assert.deepEqual(calls, [
    [activity(10, 'com.example.call', true, false)],
    [activity(10, 'com.example.call', true, true)],
  ]);
});

test('lists arriving while a delivery is queued fold into one call with the newest', async () => {
  const player = macsim.addProcess({ pid: 20, bundleId: 'com.example.player', output: true });
  const { calls, listener } = recorder();
  presence.start(listener);
  await waitFor(() => calls.length === 1);
  const a = [activity(20, 'com.example.player', true, true)];

  // A, B, A without giving the delivery a chance to run: one call, with A.
  change(() => macsim.setProcessInput(player, true));
  change(() => macsim.setProcessOutput(player, false));
  change(() => macsim.setProcessOutput(player, true));
  await waitFor(() => calls.length === 2);
  assert.deepEqual(calls[1], a);

  // Once A was delivered, A after B arrives again.
  change(() => macsim.setProcessOutput(player, false));
  change(() => macsim.setProcessOutput(player, true));
  change(() => macsim.setProcessInput(player, false));
  await waitFor(() => calls.length === 3);
  assert.deepEqual(calls[2], [activity(20, 'com.example.player', false, true)]);
  assert.equal(calls.length, 3);
});

test('a second start ends the first stream, even its queued delivery', async () => {
  const process = macsim.addProcess({ pid: 30, output: true });
  const first = recorder();
  presence.start(first.listener);
  await waitFor(() => first.calls.length === 1);

  change(() => macsim.setProcessInput(process, true)); // queued for the first listener
  const second = recorder();
  assert.equal(presence.start(second.listener), true);
  await waitFor(() => second.calls.length === 1);
  assert.deepEqual(second.calls[0], [activity(30, '', true, true)]);

  change(() => macsim.setProcessOutput(process, false));
  await waitFor(() => second.calls.length === 2);
  assert.equal(first.calls.length, 1);
});

test('a listener that calls stop() gets nothing more', async () => {
  const process = macsim.addProcess({ pid: 40, output: true });
  const calls = [];
  presence.start((list) => {
    calls.push(list);
    if (calls.length === 2) presence.stop();
  });
  await waitFor(() => calls.length === 1);
  change(() => macsim.setProcessInput(process, true));
  await waitFor(() => calls.length === 2);
  change(() => macsim.setProcessInput(process, false));
  assert.deepEqual(macsim.listeners(), []); // the monitor stopped
  // A new stream proves deliveries still flow; the stopped listener stays silent.
  const { calls: later, listener } = recorder();
  presence.start(listener);
  await waitFor(() => later.length === 1);
  assert.equal(calls.length, 2);
});

test('bad arguments throw and leave a running stream untouched', async () => {
  const process = macsim.addProcess({ pid: 50, output: true });
  const { calls, listener } = recorder();
  presence.start(listener);
  await waitFor(() => calls.length === 1);
  for (const args of [[], [listener, listener], [42], ['listener'], [{}]]) {
    assert.throws(() => presence.start(...args), { name: 'TypeError', message: 'Activity listener expected' });
  }
  change(() => macsim.setProcessInput(process, true));
  await waitFor(() => calls.length === 2);
});

test('without the process object list, start returns false and never calls', async () => {
  macsim.setProcessObjectListSupported(false);
  const refused = recorder();
  assert.equal(presence.start(refused.listener), false);
  assert.equal(presence.isSupported(), false);
  macsim.setProcessObjectListSupported(true);
  const { calls, listener } = recorder();
  presence.start(listener);
  await waitFor(() => calls.length === 1);
  assert.equal(refused.calls.length, 0);
});

test('process ids above 2147483647 arrive as positive numbers, properties in order', async () => {
  macsim.addProcess({ pid: 4294967295, bundleId: 'com.example.max', input: true });
  macsim.addProcess({ pid: 2147483648, bundleId: 'com.example.mid', output: true });
  const { calls, listener } = recorder();
  presence.start(listener);
  await waitFor(() => calls.length === 1);
  assert.deepEqual(calls[0], [
    activity(2147483648, 'com.example.mid', false, true),
    activity(4294967295, 'com.example.max', true, false),
  ]);
  assert.deepEqual(Object.keys(calls[0][0]), ['processId', 'processName', 'inputActive', 'outputActive']);
});

// A script run in a child process: some behaviours end or break a process.
function runChild(source, nodeOptions = []) {
  const script = `
    const presence = require(${JSON.stringify(indexPath)});
    const macsim = require(${JSON.stringify(macsimPath)});
    ${source}
  `;
  return spawnSync(process.execPath, [...nodeOptions, '-e', script], { encoding: 'utf8', timeout: 60000 });
}

test('a listener that throws leaves the stream running', () => {
  const result = runChild(`
    macsim.useManualClock();
    const player = macsim.addProcess({ pid: 60, output: true });
    const seen = [];
    process.on('uncaughtException', (error) => seen.push('threw: ' + error.message));
    presence.start((list) => {
      seen.push(list.length);
      if (seen.length === 1) {
        setImmediate(() => { macsim.setProcessInput(player, true); macsim.advance(25); });
        throw new Error('listener failed');
      }
      presence.stop();
      console.log(JSON.stringify(seen));
    });
  `, ['--force-node-api-uncaught-exceptions-policy=true']);  // the host reports it as uncaught
  assert.equal(result.status, 0, result.stderr);
  assert.deepEqual(JSON.parse(result.stdout), [1, 'threw: listener failed', 1]);
});

test('the process exits on its own once the stream is stopped', () => {
  const result = runChild(`
    presence.start((list) => { presence.stop(); console.log('got ' + list.length); });
  `);
  assert.equal(result.signal, null, 'the child had to be killed');
  assert.equal(result.status, 0, result.stderr);
  assert.equal(result.stdout, 'got 0\n');
});

test('worker threads stream independently and their teardown stops their monitor', async () => {
  const caller = macsim.addProcess({ pid: 70, bundleId: 'com.example.worker', input: true });
  const { calls, listener } = recorder();
  presence.start(listener);
  await waitFor(() => calls.length === 1);
  const mainListeners = macsim.listeners().length;

  const source = `
    const { parentPort } = require('node:worker_threads');
    const presence = require(${JSON.stringify(indexPath)});
    presence.start((list) => parentPort.postMessage(list));
  `;
  for (let round = 0; round < 25; round += 1) {
    const worker = new Worker(source, { eval: true });
    const lists = [];
    worker.on('message', (list) => lists.push(list));
    await waitFor(() => lists.length === 1, { what: 'the worker stream' });
    assert.deepEqual(lists[0], presence.snapshot());
    assert.equal(macsim.listeners().length, 2 * mainListeners);

    // Changes reach the worker's stream while teardown starts at once.
    macsim.setProcessOutput(caller, round % 2 === 0);
    const exited = new Promise((resolve) => worker.once('exit', resolve));
    if (round % 2 === 0) macsim.advance(REFRESH_MS);
    await worker.terminate();
    await exited;
    macsim.advance(REFRESH_MS);
    assert.equal(macsim.listeners().length, mainListeners, 'the worker left its monitor running');
  }

  // The main thread's stream was never disturbed.
  change(() => macsim.setProcessInput(caller, false));
  await waitFor(() => calls.at(-1).length === 1 && calls.at(-1)[0].inputActive === false);
  assert.ok(calls.every((list) => list.length === 1));
});

