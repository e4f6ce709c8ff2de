'use strict';
// Pastebay's registration and its reads: read, formats, clear, changeCounter.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Worker } = require('node:worker_threads');
const { macsim } = require('./helpers/env');
const pastebay = require('../../lib/pastebay.js');

test.beforeEach(() => macsim.reset());

function assertTypeError(call, message) {
  assert.throws(call, (error) => {
    assert.equal(error.constructor, TypeError);
    assert.equal(error.message, message);
    assert.equal(Object.hasOwn(error, 'code'), false);
    return true;
  });
}

test('exports five nameless functions as plain properties, in order', () => {
  assert.deepEqual(Object.keys(pastebay), ['write', 'formats', 'clear', 'read', 'changeCounter']);
  for (const name of Object.keys(pastebay)) {
    const descriptor = Object.getOwnPropertyDescriptor(pastebay, name);
    assert.equal(typeof descriptor.value, 'function', name);
    assert.equal(descriptor.value.name, '', name);
    assert.equal(descriptor.writable, true, name);
    assert.equal(descriptor.enumerable, true, name);
    assert.equal(descriptor.configurable, true, name);
  }
});

test('a worker thread loads the module too and sees the same pasteboard', async () => {
  const source = `
    const { parentPort } = require('node:worker_threads');
    const pastebay = require(${JSON.stringify(require.resolve('../../lib/pastebay.js'))});
    parentPort.postMessage(pastebay.write([{ format: 'from.worker', data: Buffer.from('hello') }]));
  `;
  const worker = new Worker(source, { eval: true });
  const [written] = await Promise.all([
    new Promise((resolve) => worker.once('message', resolve)),
    new Promise((resolve) => worker.once('exit', resolve)),
  ]);
  assert.equal(written, 1);
  assert.deepEqual(pastebay.formats(), ['from.worker']);
  assert.equal(pastebay.read('from.worker').toString(), 'hello');
});

test('read checks its argument, count first, before touching the pasteboard', () => {
  const cases = [
    { args: [], message: 'Expected exactly 1 argument' },
    { args: ['a', 'b'], message: 'Expected exactly 1 argument' },
    { args: [42, 'b'], message: 'Expected exactly 1 argument' },
    { args: [''], message: 'Expected non-empty format name' },
    { args: [42], message: 'Expected a string' },
    { args: [null], message: 'Expected a string' },
    { args: [undefined], message: 'Expected a string' },
    { args: [new String('text')], message: 'Expected a string' },
    { args: [Buffer.from('text')], message: 'Expected a string' },
  ];
  macsim.setPasteboardContents([{ type: 'text', data: Buffer.from('x') }]);
  for (const { args, message } of cases) {
    assertTypeError(() => pastebay.read(...args), message);
  }
  assert.deepEqual(macsim.pasteboardCalls(), []);
});

test('read returns a fresh copy of the data, and an empty Buffer where there is none', () => {
  macsim.setPasteboardContents([
    { type: 'public.png', data: Buffer.from([0, 1, 2, 0, 255]) },
    { type: 'promised.only', data: null },
  ]);
  const png = pastebay.read('public.png');
  assert.ok(Buffer.isBuffer(png));
  assert.deepEqual([...png], [0, 1, 2, 0, 255]);

  png[0] = 99;
  assert.deepEqual([...pastebay.read('public.png')], [0, 1, 2, 0, 255]);

  for (const absent of ['promised.only', 'never.declared', 'PUBLIC.PNG']) {
    const empty = pastebay.read(absent);
    assert.ok(Buffer.isBuffer(empty), absent);
    assert.equal(empty.length, 0, absent);
  }

  const before = pastebay.read('public.png');
  macsim.setPasteboardContents([{ type: 'public.png', data: Buffer.from('replaced') }]);
  pastebay.clear();
  assert.deepEqual([...before], [0, 1, 2, 0, 255]);
});

test('a name is taken up to its first NUL character', () => {
  macsim.setPasteboardContents([
    { type: 'text', data: Buffer.from('named text') },
    { type: '', data: Buffer.from('named nothing') },
  ]);
  assert.equal(pastebay.read('text\0ignored').toString(), 'named text');
  assert.equal(pastebay.read('\0').toString(), 'named nothing');
  assert.equal(pastebay.read('\0text').toString(), 'named nothing');
});

test('formats lists the types in the pasteboard order, unsorted and unfiltered', () => {
  const names = ['z.last', 'a.first', 'caf\u00e9.\u{1F600}', 'declared.without.data', ''];
  macsim.setPasteboardContents(names.map((type) => ({ type, data: type.startsWith('declared') ? null : Buffer.from(type) })));
  assert.deepEqual(pastebay.formats(), names);
  assert.equal(pastebay.read('caf\u00e9.\u{1F600}').toString(), 'caf\u00e9.\u{1F600}');
  assert.deepEqual(pastebay.formats('ignored', 2), names);
});

test('clear empties the pasteboard by declaring no types and answers null', () => {
  macsim.setPasteboardContents([{ type: 'a', data: Buffer.from('1') }, { type: 'b', data: Buffer.from('2') }]);
  const count = pastebay.changeCounter();
  assert.equal(pastebay.clear('ignored'), null);
  assert.deepEqual(pastebay.formats(), []);
  assert.equal(pastebay.read('a').length, 0);
  assert.deepEqual(macsim.pasteboardContents(), []);
  assert.deepEqual(macsim.pasteboardCalls(), [{ operation: 'declareTypes', types: [] }]);
  assert.equal(pastebay.changeCounter(), count + 1);
});

test('changeCounter reports the pasteboard counter as an integral number', () => {
  for (const count of [0, 7, -3, 2 ** 40 + 5, 2 ** 53 - 1]) {
    macsim.setPasteboardChangeCount(count);
    const reported = pastebay.changeCounter(1, 'ignored');
    assert.equal(typeof reported, 'number');
    assert.ok(Number.isInteger(reported));
    assert.equal(reported, count);
  }
});

test('changeCounter moves with every change to the pasteboard and only then', () => {
  const start = pastebay.changeCounter();
  pastebay.formats();
  pastebay.read('a');
  assert.equal(pastebay.changeCounter(), start);
  pastebay.write([{ format: 'a', data: Buffer.from('1') }]);
  assert.equal(pastebay.changeCounter(), start + 1);
  macsim.setPasteboardContents([{ type: 'other.app', data: Buffer.from('2') }]);
  assert.equal(pastebay.changeCounter(), start + 2);
  pastebay.clear();
  assert.equal(pastebay.changeCounter(), start + 3);
});

test('every call releases the platform objects it obtained', () => {
  macsim.setPasteboardContents([{ type: 'a', data: Buffer.from('1') }, { type: 'b', data: null }]);
  const baseline = macsim.liveObjectCount();
  pastebay.formats();
  pastebay.read('a');
  pastebay.read('b');
  pastebay.changeCounter();
  assert.equal(macsim.liveObjectCount(), baseline);

  pastebay.clear();
  const empty = macsim.liveObjectCount();
  pastebay.write([{ format: 'x', data: Buffer.from('1') }, { format: 'y', data: Buffer.from('2') }]);
  assert.equal(macsim.liveObjectCount(), empty + 2); // the two data objects the pasteboard keeps
  pastebay.clear();
  assert.equal(macsim.liveObjectCount(), empty);
});
