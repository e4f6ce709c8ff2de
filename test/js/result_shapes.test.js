'use strict';
// Results as JavaScript values, on a large machine: every property of every
// object, in order, as the machine describes it; and the same results when
// the caller's prototypes carry setters, read-only values or proxies, which
// building a result must never reach.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Worker } = require('node:worker_threads');
const { presence, macsim } = require('./helpers/env');
const pastebay = require('../../lib/pastebay.js');
const {
  describeLargeMachine,
  loadLargeMachine,
  expectedResults,
  readResults,
  assertSameResult,
  TREE_OPTIONS,
} = require('./helpers/large_machine');

const machine = describeLargeMachine(7);
const expected = expectedResults(machine);

test.before(() => loadLargeMachine(machine, pastebay));

test('the large machine is as large as it claims', () => {
  // Several calls' worth of records each, so lists made in parts are covered.
  assert.ok(expected.snapshot.length > 1000);
  assert.ok(expected.tree.reduce((sum, window) => sum + window.nodes.length, 0) > 4000);
  assert.ok(expected.formats.length > 1024);
});

test('every result matches the machine, property by property and in order', async () => {
  const results = await readResults(presence, pastebay, machine);
  for (const name of Object.keys(expected)) assertSameResult(results[name], expected[name], name);
});

test('small results, one call each, match too', async () => {
  // A name with no legacy alias, so the list is exactly what was declared.
  pastebay.write([{ format: 'com.example.small', data: Buffer.from('x') }]);
  assertSameResult(pastebay.formats(), ['com.example.small']);
  pastebay.clear();
  assertSameResult(pastebay.formats(), []);
  assertSameResult(await presence.getWindows([]), []);
  assertSameResult(await presence.getAccessibilityTree(machine.treePid, { maxNodes: 0 }), []);
  loadLargeMachine(machine, pastebay);
});

test('lists at the edges of one call match too', () => {
  // 255 activities (4 values each) or 1024 names fill exactly one call; one more needs a second.
  for (const count of [254, 255, 256, 1023, 1024, 1025]) {
    macsim.reset();
    const processes = Array.from({ length: count }, (_, i) => ({ pid: i + 1, bundleId: `p${i}`, input: i % 2 === 0, output: true }));
    for (const p of processes) macsim.addProcess(p);
    assertSameResult(
      presence.snapshot(),
      processes.map((p) => ({ processId: p.pid, processName: p.bundleId, inputActive: p.input, outputActive: p.output })),
      `snapshot of ${count}`,
    );
    const names = Array.from({ length: count }, (_, i) => `public.type-${i}`);
    pastebay.write(names.map((format) => ({ format, data: Buffer.alloc(1) })));
    assertSameResult(pastebay.formats(), names, `formats of ${count}`);
  }
  loadLargeMachine(machine, pastebay);
});

for (const hostility of [
  'throwing setters on Object.prototype',
  'read-only values on Object.prototype',
  'element setters on Array.prototype that drop what they get',
  'a proxy behind Array.prototype',
]) {
  test(`results are defined, never assigned: ${hostility}`, async () => {
    // A read cut short, reported: { windows, cutShort } as read with plain prototypes.
    const cutTreeOptions = { ...TREE_OPTIONS, maxNodes: 10, reportCutShort: true };
    const cutTree = await presence.getAccessibilityTree(machine.treePid, cutTreeOptions);
    assert.deepEqual(cutTree.cutShort, ['maxNodes']);
    assert.ok(cutTree.windows.length > 0);
    const worker = new Worker(require.resolve('./helpers/hostile_prototypes.js'), {
      workerData: {
        hostility,
        windowPids: machine.windowPids,
        treePid: machine.treePid,
        treeOptions: TREE_OPTIONS,
        cutTreeOptions,
        expected: { ...expected, cutTree },
      },
    });
    const report = await new Promise((resolve, reject) => {
      worker.once('message', resolve);
      worker.once('error', reject);
    });
    await worker.terminate();
    assert.deepEqual(report.pending, [], 'every promise settles');
    assert.deepEqual(report.failures, []);
    assert.deepEqual(report.setterCalls, []);
    assert.deepEqual(report.read, ['snapshot', 'apps', 'formats', 'windows', 'tree', 'cutTree']);
    assert.deepEqual(report.differences, []);
  });
}
