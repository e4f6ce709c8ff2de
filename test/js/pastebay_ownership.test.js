'use strict';
// Another application takes the pasteboard in the middle of a write, as one
// can on a Mac: the write fails, and what that application wrote stands.
const test = require('node:test');
const assert = require('node:assert/strict');
// The scripting API first: it chooses the simulated Mac for this process.
const { macsim } = require('./helpers/env');
const pastebay = require('../../lib/pastebay.js');

test.beforeEach(() => macsim.reset());

const item = (format) => ({ format, data: Buffer.from(format) });
const theirs = [
  { type: 'com.other.app', data: Buffer.from('their text') },
  { type: 'com.other.extra', data: null },
];

const notStored = (format) => (error) => {
  assert.equal(error.constructor, Error);
  assert.equal(error.message, `Pasteboard did not store format: ${format}`);
  assert.equal(Object.hasOwn(error, 'code'), false);
  return true;
};

test('a write that loses the pasteboard fails and leaves the other application\'s contents alone', () => {
  const cases = [
    { name: 'before the first item', afterSets: 0, failing: 'a', setCalls: [false] },
    { name: 'after the first item', afterSets: 1, failing: 'b', setCalls: [true, false] },
    { name: 'after the second item', afterSets: 2, failing: 'c', setCalls: [true, true, false] },
  ];
  for (const { name, afterSets, failing, setCalls } of cases) {
    macsim.reset();
    macsim.takePasteboardOwnershipDuringNextWrite({ entries: theirs, afterSets });
    assert.throws(() => pastebay.write([item('a'), item('b'), item('c')]), notStored(failing), name);
    assert.deepEqual(macsim.pasteboardContents(), theirs, name);
    assert.deepEqual(pastebay.formats(), ['com.other.app', 'com.other.extra'], name);
    assert.equal(pastebay.read('com.other.app').toString(), 'their text', name);
    assert.equal(pastebay.changeCounter(), 2, name); // our declaration, then theirs
    // Nothing was declared or cleared after the failure.
    const calls = macsim.pasteboardCalls();
    assert.deepEqual(calls.map((call) => call.operation), ['declareTypes', ...setCalls.map(() => 'setData')], name);
    assert.deepEqual(calls.slice(1).map((call) => call.accepted), setCalls, name);
  }
});

test('the takeover happens once: the next write succeeds and replaces the contents', () => {
  macsim.takePasteboardOwnershipDuringNextWrite({ entries: theirs });
  assert.throws(() => pastebay.write([item('a')]), notStored('a'));
  assert.equal(pastebay.write([item('a')]), 1);
  assert.deepEqual(pastebay.formats(), ['a']);
  assert.equal(pastebay.read('a').toString(), 'a');
});

test('after another application wrote, a new write declares afresh and owns the pasteboard again', () => {
  // Declared by an application, then by another: only the latest owner may store data.
  assert.equal(pastebay.write([item('a')]), 1);
  macsim.setPasteboardContents(theirs);
  assert.equal(pastebay.write([item('b')]), 1); // a new write declares and owns it again
  assert.deepEqual(pastebay.formats(), ['b']);
});

test('a declaration that raises fails the write as not taken, not as taken by another application', () => {
  macsim.setPasteboardContents(theirs);
  macsim.setPasteboardDeclarationsRaise(true);
  assert.throws(() => pastebay.write([item('a'), item('b')]), (error) => {
    assert.equal(error.constructor, Error);
    assert.equal(error.message, 'The pasteboard did not take the contents');
    return true;
  });
  // Nothing was stored after the failed declaration; the contents stand.
  assert.deepEqual(macsim.pasteboardCalls(), []);
  assert.deepEqual(macsim.pasteboardContents(), theirs);
  assert.equal(pastebay.changeCounter(), 1);
  macsim.setPasteboardDeclarationsRaise(false);
  assert.equal(pastebay.write([item('a')]), 1);
  assert.deepEqual(pastebay.formats(), ['a']);
});
