'use strict';
// The module's frame: its exports, the first read, and one instance per environment.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Worker } = require('node:worker_threads');
const { presence, macsim } = require('./helpers/env');
const { PRESENCE_METHODS } = require('../../lib/presence_methods');

test.beforeEach(() => macsim.reset());

test('methods are non-enumerable, non-writable, non-configurable and in table order', () => {
  assert.deepEqual(Object.keys(presence), []);
  const names = Object.getOwnPropertyNames(presence);
  // The binary's own table (src/addon.cc), in its order, is the one the
  // JavaScript face is made from.
  const binary = require('../../lib/native.js').loadNative('quorvel-presence');
  assert.deepEqual(Object.getOwnPropertyNames(binary), [...PRESENCE_METHODS]);
  assert.deepEqual(names, [...PRESENCE_METHODS]);
  for (const name of names) {
    const descriptor = Object.getOwnPropertyDescriptor(presence, name);
    assert.equal(typeof descriptor.value, 'function', name);
    assert.equal(descriptor.writable, false, name);
    assert.equal(descriptor.enumerable, false, name);
    assert.equal(descriptor.configurable, false, name);
  }
  const original = presence.snapshot;
  assert.throws(() => {
    presence.snapshot = () => 'replaced';
  }, TypeError);
  assert.equal(presence.snapshot, original);
});

test('snapshot lists capturing and playing processes, sorted by unsigned process id', () => {
  macsim.addProcess({ pid: 0x80000001, bundleId: 'com.example.high', output: true });
  macsim.addProcess({ pid: 42, bundleId: 'com.example.idle' });
  macsim.addProcess({ pid: 7, input: true });
  macsim.addProcess({ pid: 9, bundleId: 'com.example.broken', bundleIdConvertible: false, input: true, output: true });
  macsim.addProcess({ pid: 11, bundleId: 'org.example.caf\u00e9', input: true });

  const list = presence.snapshot();
  assert.deepEqual(list, [
    { processId: 7, processName: '', inputActive: true, outputActive: false },
    { processId: 9, processName: '', inputActive: true, outputActive: true },
    { processId: 11, processName: 'org.example.caf\u00e9', inputActive: true, outputActive: false },
    { processId: 0x80000001, processName: 'com.example.high', inputActive: false, outputActive: true },
  ]);
  for (const activity of list) {
    assert.deepEqual(Object.keys(activity), ['processId', 'processName', 'inputActive', 'outputActive']);
  }
  assert.ok(list[3].processId > 0);
});

test('a failing process read gives an empty array', () => {
  const process = macsim.addProcess({ pid: 3, bundleId: 'a', input: true });
  macsim.injectFailure({ object: process, selector: 'ppid', operation: 'getData', status: '!obj' });
  assert.deepEqual(presence.snapshot(), []);
});

test('isSupported follows whether the process object list exists', () => {
  macsim.addProcess({ pid: 3, output: true });
  assert.equal(presence.isSupported(), true);
  macsim.setProcessObjectListSupported(false);
  assert.equal(presence.isSupported(), false);
  assert.deepEqual(presence.snapshot(), []);
});

test('methods work detached from the exports object and ignore arguments', () => {
  macsim.addProcess({ pid: 12, bundleId: 'com.example.player', output: true });
  const { snapshot, isSupported } = presence;
  assert.deepEqual(snapshot(), presence.snapshot());
  assert.deepEqual(snapshot.call(undefined, 1, 'two', {}), presence.snapshot());
  assert.equal(isSupported(42), true);
});

test('a worker thread gets an instance of its own, torn down when it exits', async () => {
  macsim.addProcess({ pid: 77, bundleId: 'com.example.shared', input: true });
  const source = `
    const { parentPort } = require('node:worker_threads');
    const presence = require(${JSON.stringify(require.resolve('../../lib/index.js'))});
    parentPort.postMessage({ list: presence.snapshot() });
  `;
  for (let round = 0; round < 20; round += 1) {
    const worker = new Worker(source, { eval: true });
    const [message] = await Promise.all([
      new Promise((resolve) => worker.once('message', resolve)),
      new Promise((resolve) => worker.once('exit', resolve)),
    ]);
    assert.deepEqual(message.list, presence.snapshot());
  }
  assert.equal(presence.isSupported(), true);
});
