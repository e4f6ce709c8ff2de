'use strict';
// Pastebay's write: its checks and their order, the caller's getters, round
// trips, and a failing write leaving the user's pasteboard exactly as it was.
const test = require('node:test');
const assert = require('node:assert/strict');
const { macsim } = require('./helpers/env');
const pastebay = require('../../lib/pastebay.js');

test.beforeEach(() => macsim.reset());

const bytes = (text) => Buffer.from(text);
const item = (format, data = bytes(format)) => ({ format, data });

// What the user had before a write that must fail.
function givenUsersPasteboard() {
  macsim.reset();
  macsim.setPasteboardContents([
    { type: 'public.utf8-plain-text', data: bytes("the user's text") },
    { type: 'public.html', data: null },
  ]);
  macsim.setPasteboardChangeCount(41);
}

function pasteboardState() {
  return {
    contents: macsim.pasteboardContents(),
    changeCount: macsim.pasteboardChangeCount(),
    calls: macsim.pasteboardCalls(),
    liveObjects: macsim.liveObjectCount(),
  };
}

// Runs a write that must fail and shows the pasteboard untouched: same
// contents and change count, not a single message sent, nothing left alive.
function assertWriteFails(args, check, name) {
  givenUsersPasteboard();
  const before = pasteboardState();
  assert.deepEqual(before.calls, []);
  assert.throws(() => pastebay.write(...args), check, name);
  assert.deepEqual(pasteboardState(), before, name);
}

function typeError(message) {
  return (error) => {
    assert.equal(error.constructor, TypeError);
    assert.equal(error.message, message);
    assert.equal(Object.hasOwn(error, 'code'), false);
    return true;
  };
}

test('the argument and the array are checked in order', () => {
  const cases = [
    { name: 'no argument', args: [], message: 'Expected exactly 1 argument' },
    { name: 'two arguments', args: [[item('a')], [item('b')]], message: 'Expected exactly 1 argument' },
    { name: 'two bad arguments', args: ['x', 'y'], message: 'Expected exactly 1 argument' },
    { name: 'an object', args: [{ 0: item('a'), length: 1 }], message: 'Expected an array' },
    { name: 'a string', args: ['a'], message: 'Expected an array' },
    { name: 'a typed array', args: [new Uint8Array(2)], message: 'Expected an array' },
    { name: 'undefined', args: [undefined], message: 'Expected an array' },
    { name: 'an empty array', args: [[]], message: 'Expected at least 1 item in the array' },
  ];
  for (const { name, args, message } of cases) {
    assertWriteFails(args, typeError(message), name);
  }
});

test('each item is checked in order, every format before any data', () => {
  const withFormatOnPrototype = Object.create({ format: 'inherited' });
  withFormatOnPrototype.data = bytes('x');
  const withDataOnPrototype = Object.create({ data: bytes('inherited') });
  withDataOnPrototype.format = 'a';
  const functionWithoutData = Object.assign(function item() {}, { format: 'a' });
  const hugeSparse = [];
  hugeSparse.length = 2 ** 32 - 1;

  const cases = [
    { name: 'a number', items: [42], message: 'Expected an object' },
    { name: 'null', items: [null], message: 'Expected an object' },
    { name: 'a string', items: ['public.text'], message: 'Expected an object' },
    { name: 'a hole', items: [, item('a')], message: 'Expected an object' },
    { name: 'a huge sparse array', items: hugeSparse, message: 'Expected at most 1048576 items in the array' },
    { name: 'a hole after a valid item', items: [item('a'), , item('b')], message: 'Expected an object' },
    { name: 'no format', items: [{ data: bytes('x') }], message: 'Missing key: format' },
    { name: 'format only on the prototype', items: [withFormatOnPrototype], message: 'Missing key: format' },
    { name: 'a number format', items: [{ format: 1, data: bytes('x') }], message: 'Invalid key: format is not a string' },
    { name: 'a String object format', items: [{ format: new String('a'), data: bytes('x') }], message: 'Invalid key: format is not a string' },
    { name: 'an undefined format', items: [{ format: undefined, data: bytes('x') }], message: 'Invalid key: format is not a string' },
    { name: 'an empty format', items: [{ format: '', data: bytes('x') }], message: 'Fromat is empty' },
    { name: 'an empty format after valid items', items: [item('a'), item('b'), { format: '' }], message: 'Fromat is empty' },
    { name: 'an empty format before a non-object', items: [{ format: '' }, 42], message: 'Fromat is empty' },
    { name: 'a bad format wins over missing data', items: [{ format: 1 }], message: 'Invalid key: format is not a string' },
    { name: 'a later bad format wins over earlier missing data', items: [{ format: 'a' }, { format: '' }], message: 'Fromat is empty' },
    { name: 'a later non-object wins over earlier bad data', items: [{ format: 'a', data: 'x' }, null], message: 'Expected an object' },
    { name: 'no data', items: [{ format: 'a' }], message: 'Missing key: data' },
    { name: 'no data after a valid item', items: [item('a'), { format: 'b' }], message: 'Missing key: data' },
    { name: 'data only on the prototype', items: [withDataOnPrototype], message: 'Missing key: data' },
    { name: 'a function item without data', items: [functionWithoutData], message: 'Missing key: data' },
    { name: 'string data', items: [item('a'), { format: 'b', data: 'text' }], message: 'Invalid key: data is not a buffer' },
    { name: 'null data', items: [{ format: 'a', data: null }], message: 'Invalid key: data is not a buffer' },
    { name: 'an array of bytes', items: [{ format: 'a', data: [1, 2] }], message: 'Invalid key: data is not a buffer' },
    { name: 'an ArrayBuffer', items: [{ format: 'a', data: new ArrayBuffer(2) }], message: 'Invalid key: data is not a buffer' },
    { name: 'missing data before bad data', items: [{ format: 'a' }, { format: 'b', data: 1 }], message: 'Missing key: data' },
  ];
  for (const { name, items, message } of cases) {
    assertWriteFails([items], typeError(message), name);
  }
});

test('a function with its own format and data is an item', () => {
  const fn = Object.assign(function payload() {}, { format: 'from.function', data: bytes('called') });
  assert.equal(pastebay.write([fn]), 1);
  assert.equal(pastebay.read('from.function').toString(), 'called');
});

test("a DataView is written with its bytes, like any other buffer view", () => {
  const bytesOf = Buffer.from('0123456789');
  const view = new DataView(bytesOf.buffer, bytesOf.byteOffset + 2, 4);
  assert.equal(pastebay.write([item('a'), { format: 'view', data: view }, { format: 'empty', data: new DataView(new ArrayBuffer(0)) }]), 3);
  assert.equal(pastebay.read('view').toString(), '2345');
  assert.equal(pastebay.read('empty').length, 0);
  assert.deepEqual(pastebay.formats(), ['a', 'view', 'empty']);
});

test('an absurdly long array is refused before any element is read', () => {
  let reads = 0;
  const endless = [];
  endless.length = 2 ** 32 - 1;
  // Every hole reads as a valid item through the prototype.
  Object.setPrototypeOf(endless, new Proxy(Array.prototype, {
    get(target, key) {
      if (typeof key === 'string' && /^\d+$/.test(key)) {
        reads += 1;
        return item('a');
      }
      return Reflect.get(target, key);
    },
  }));
  assertWriteFails([endless], typeError('Expected at most 1048576 items in the array'));
  assert.equal(reads, 0);

  // A getter that grows the array past the bound is caught as it happens.
  const growing = [{ get format() { growing.length = 2 ** 20 + 1; return 'a'; }, data: bytes('a') }];
  Object.setPrototypeOf(growing, Object.getPrototypeOf(endless));
  assertWriteFails([growing], typeError('Expected at most 1048576 items in the array'));
});

// An item whose getters log each read and may act on it.
function loggingItem(log, index, { format, data = bytes(format), onFormat = () => {}, onData = () => {} }) {
  let formatReads = 0;
  return {
    get format() {
      formatReads += 1;
      log.push(`${index}.format`);
      const replaced = onFormat(formatReads);
      return replaced === undefined ? format : replaced;
    },
    get data() {
      log.push(`${index}.data`);
      const replaced = onData();
      return replaced === undefined ? data : replaced;
    },
  };
}

test('getters run once per read: format in both passes, data in the second', () => {
  const log = [];
  const items = [loggingItem(log, 0, { format: 'a' }), loggingItem(log, 1, { format: 'b' })];
  assert.equal(pastebay.write(items), 2);
  assert.deepEqual(log, ['0.format', '1.format', '0.format', '0.data', '1.format', '1.data']);

  const failingLog = [];
  givenUsersPasteboard();
  const before = pasteboardState();
  const failing = [loggingItem(failingLog, 0, { format: 'a' }), loggingItem(failingLog, 1, { format: 'b', data: 'text' })];
  assert.throws(() => pastebay.write(failing), typeError('Invalid key: data is not a buffer'));
  assert.deepEqual(failingLog, ['0.format', '1.format', '0.format', '0.data', '1.format', '1.data']);
  assert.deepEqual(pasteboardState(), before);
});

test("a throwing read ends the call with the caller's own exception, in either pass", () => {
  const thrown = new RangeError('from the caller');
  const rejectsWith = (value) => (error) => error === value;
  const throwing = () => {
    throw thrown;
  };
  const accessorElement = [item('a')];
  Object.defineProperty(accessorElement, 1, { get: throwing, enumerable: true });
  const trappedItem = new Proxy(item('a'), { getOwnPropertyDescriptor: throwing });

  const cases = [
    { name: 'format getter, first pass', items: (log) => [item('a'), loggingItem(log, 1, { format: 'b', onFormat: throwing })] },
    {
      name: 'format getter, second pass',
      items: (log) => [item('a'), loggingItem(log, 1, { format: 'b', onFormat: (n) => (n === 2 ? throwing() : undefined) })],
    },
    { name: 'data getter', items: (log) => [loggingItem(log, 0, { format: 'a', onData: throwing }), item('b')] },
    { name: 'an accessor element', items: () => accessorElement },
    { name: 'a proxy trap', items: () => [trappedItem] },
  ];
  for (const { name, items } of cases) {
    assertWriteFails([items([])], rejectsWith(thrown), name);
  }

  const notAnError = 'a thrown string';
  assertWriteFails(
    [[loggingItem([], 0, { format: 'a', onData: () => { throw notAnError; } })]],
    rejectsWith(notAnError),
  );
});

test('the array length is read again before each element', () => {
  // Grown in the first pass: the new item is read and checked in both passes.
  const grown = [];
  grown.push(loggingItem([], 0, { format: 'a', onFormat: (n) => { if (n === 1) grown.push(item('c')); } }), item('b'));
  assert.equal(pastebay.write(grown), 3);
  assert.deepEqual(pastebay.formats(), ['a', 'b', 'c']);
  assert.equal(pastebay.read('c').toString(), 'c');

  // Grown with a bad item: the first pass finds it before anything is written.
  const grownBad = [];
  grownBad.push(loggingItem([], 0, { format: 'a', onFormat: () => { grownBad[1] = { format: '' }; } }));
  assertWriteFails([grownBad], typeError('Fromat is empty'));

  // Grown to the largest length an array has: refused as too long.
  const huge = [];
  huge.push(loggingItem([], 0, { format: 'a', onFormat: () => { huge.length = 2 ** 32 - 1; } }));
  assertWriteFails([huge], typeError('Expected at most 1048576 items in the array'));

  // Shrunk in the second pass: both formats declared, data only for the first.
  const shrunk = [];
  shrunk.push(loggingItem([], 0, { format: 'a', onFormat: (n) => { if (n === 2) shrunk.length = 1; } }), item('b'));
  assert.equal(pastebay.write(shrunk), 1);
  assert.deepEqual(pastebay.formats(), ['a', 'b']);
  assert.equal(pastebay.read('a').toString(), 'a');
  assert.equal(pastebay.read('b').length, 0);
  assert.deepEqual(macsim.pasteboardContents().map((entry) => entry.data && entry.data.toString()), ['a', null]);
});

test('a second-pass name the first pass did not declare fails the write before the pasteboard is touched', () => {
  // The pasteboard stores data only under a declared type, so the write
  // cannot succeed; the user's contents stay as they were.
  for (const names of [['first', ''], ['first', 'second']]) {
    macsim.setPasteboardContents([{ type: 'public.utf8-plain-text', data: Buffer.from('before') }]);
    const callsBefore = macsim.pasteboardCalls().length;
    const changing = loggingItem([], 0, { format: 'unused', onFormat: (n) => names[n - 1] });
    assert.throws(() => pastebay.write([changing]), {
      constructor: Error,
      message: `Pasteboard did not store format: ${names[1]}`,
    });
    assert.equal(pastebay.read('public.utf8-plain-text').toString(), 'before');
    assert.equal(macsim.pasteboardCalls().length, callsBefore);
  }
});

test('a format that stops being a string in the second pass is reported before bad data', () => {
  const changing = loggingItem([], 0, { format: 'a', data: 'not a buffer', onFormat: (n) => (n === 2 ? 7 : undefined) });
  assertWriteFails([[changing]], typeError('Invalid key: format is not a string'));
  const vanishing = { get format() { delete this.format; return 'a'; } };
  assertWriteFails([[vanishing]], typeError('Missing key: format'));
});

test('several formats round-trip byte for byte, in array order', () => {
  const binary = Buffer.from([0, 255, 0, 1, 128, 0]);
  const items = [
    { format: 'public.utf8-plain-text', data: bytes('caf\u00e9 \u{1F600}') },
    { format: 'com.example.binary', data: binary },
    { format: 'public.empty', data: Buffer.alloc(0) },
    { format: 'caf\u00e9/\u{1F600}', data: bytes('non-ASCII name') },
  ];
  assert.equal(pastebay.write(items), 4);
  // A Mac lists legacy aliases of well-known types beside them, and reads
  // the same data under either name.
  assert.deepEqual(pastebay.formats(), [
    'public.utf8-plain-text', 'NSStringPboardType', 'com.example.binary', 'public.empty', 'caf\u00e9/\u{1F600}',
  ]);
  for (const { format, data } of items) {
    assert.deepEqual(pastebay.read(format), data, format);
  }
  assert.deepEqual(pastebay.read('NSStringPboardType'), items[0].data);
  assert.deepEqual(macsim.pasteboardCalls(), [
    { operation: 'declareTypes', types: items.map((entry) => entry.format) },
    ...items.map(({ format, data }) => ({ operation: 'setData', type: format, length: data.length, accepted: true })),
  ]);
  // The empty Buffer gave zero-length data, not a type without data.
  assert.deepEqual(macsim.pasteboardContents()[2], { type: 'public.empty', data: Buffer.alloc(0) });
});

test('a write replaces everything the pasteboard held', () => {
  givenUsersPasteboard();
  assert.equal(pastebay.write([item('only.this')]), 1);
  assert.deepEqual(pastebay.formats(), ['only.this']);
  assert.equal(pastebay.read('public.utf8-plain-text').length, 0);
  assert.equal(pastebay.changeCounter(), 42);
});

test('a repeated format is declared each time and keeps the last data', () => {
  assert.equal(pastebay.write([item('a', bytes('first')), item('b'), item('a', bytes('last'))]), 3);
  assert.equal(pastebay.read('a').toString(), 'last');
  assert.equal(pastebay.read('b').toString(), 'b');
  assert.deepEqual(macsim.pasteboardCalls(), [
    { operation: 'declareTypes', types: ['a', 'b', 'a'] },
    { operation: 'setData', type: 'a', length: 5, accepted: true },
    { operation: 'setData', type: 'b', length: 1, accepted: true },
    { operation: 'setData', type: 'a', length: 4, accepted: true },
  ]);
});

test('a name holding a NUL character is refused in either pass, the pasteboard untouched', () => {
  for (const name of ['text\0tail', '\0', '\0x']) {
    assertWriteFails([[item('fine'), item(name)]], typeError('Invalid key: format contains a NUL character'), JSON.stringify(name));
  }
  // A getter that answers a NUL name only the second time.
  const names = ['first', 'first\0second'];
  const changing = loggingItem([], 0, { format: 'unused', onFormat: (n) => names[n - 1] });
  assertWriteFails([[changing]], typeError('Invalid key: format contains a NUL character'));
  // The emptiness check still comes first.
  assertWriteFails([[item('')]], typeError('Fromat is empty'));
});

test('typed arrays and slices give exactly their own bytes', () => {
  const words = new Uint16Array([0x0102, 0xfffe]);
  const source = Buffer.from('0123456789');
  assert.equal(pastebay.write([{ format: 'words', data: words }, { format: 'slice', data: source.subarray(2, 5) }]), 2);
  assert.deepEqual(pastebay.read('words'), Buffer.from(words.buffer));
  assert.equal(pastebay.read('slice').toString(), '234');
});

test('the pasteboard keeps its own copy of the written bytes', () => {
  const data = bytes('original');
  pastebay.write([{ format: 'a', data }]);
  data.fill(0);
  assert.equal(pastebay.read('a').toString(), 'original');

  const earlier = pastebay.read('a');
  pastebay.write([item('a', bytes('replaced'))]);
  assert.equal(earlier.toString(), 'original');
});

test('a type the pasteboard does not store fails the write, naming it; later items are not sent', () => {
  macsim.setPasteboardRefusesType('refused', true);
  assert.throws(() => pastebay.write([item('first'), item('refused'), item('later')]), (error) => {
    assert.equal(error.constructor, Error);
    assert.equal(error.message, 'Pasteboard did not store format: refused');
    assert.equal(Object.hasOwn(error, 'code'), false);
    return true;
  });
  assert.deepEqual(pastebay.formats(), ['first', 'refused', 'later']);
  assert.equal(pastebay.read('first').toString(), 'first');
  assert.equal(pastebay.read('refused').length, 0);
  assert.deepEqual(macsim.pasteboardCalls().slice(1), [
    { operation: 'setData', type: 'first', length: 5, accepted: true },
    { operation: 'setData', type: 'refused', length: 7, accepted: false },
  ]);
});

test('a large payload is copied exactly once on the way in and never by the pasteboard on the way out', () => {
  const size = 256 * 1024 * 1024;
  const payload = Buffer.allocUnsafe(size).fill('pastebay');
  payload.writeUInt32BE(0xdeadbeef, size / 2);
  payload[size - 1] = 0x7f;
  const small = bytes('small');

  const copiedBefore = macsim.bytesCopiedIntoData();
  assert.equal(pastebay.write([{ format: 'large', data: payload }, { format: 'small', data: small }]), 2);
  assert.equal(macsim.bytesCopiedIntoData() - copiedBefore, size + small.length);

  const copiedAfterWrite = macsim.bytesCopiedIntoData();
  const readBack = pastebay.read('large');
  assert.equal(macsim.bytesCopiedIntoData(), copiedAfterWrite);
  assert.equal(readBack.length, size);
  assert.ok(readBack.equals(payload));

  // The one copy out is the returned Buffer itself, not a view of the pasteboard's bytes.
  readBack[0] = 0;
  assert.equal(pastebay.read('large')[0], payload[0]);
});
