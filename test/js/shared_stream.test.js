'use strict';
// The shared activity stream: several subscribers over the module's one
// listener. The machine runs on the manual clock, as in stream.test.js.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const { presence, macsim, waitFor } = require('./helpers/env');
const { subscribe, unsubscribe } = require('../../lib/shared-stream.js');

const REFRESH_MS = 25;

function recorder() {
  const calls = [];
  return { calls, listener: (list) => calls.push(list.map((a) => a.processId)) };
}

function change(fn) {
  fn();
  macsim.advance(REFRESH_MS);
}

test.before(() => macsim.useManualClock());
test.beforeEach(() => macsim.reset());
test.after(() => presence.stop());

test('every subscriber gets every list; a late one the latest at once; the last to leave stops the stream', async () => {
  const a = recorder();
  const b = recorder();
  assert.equal(subscribe(a.listener), true);
  assert.equal(subscribe(a.listener), true, 'subscribing twice is one subscription');
  await waitFor(() => a.calls.length === 1, { what: 'the first list' });
  assert.ok(macsim.listeners().length > 0, 'the module listens');

  change(() => macsim.addProcess({ pid: 7, input: true }));
  await waitFor(() => a.calls.length === 2, { what: 'the change' });

  assert.equal(subscribe(b.listener), true);
  await waitFor(() => b.calls.length === 1, { what: 'the latest list for the late subscriber' });
  assert.deepEqual(b.calls, [[7]]);

  change(() => macsim.addProcess({ pid: 9, output: true }));
  await waitFor(() => a.calls.length === 3 && b.calls.length === 2, { what: 'the change for both' });
  assert.deepEqual(a.calls, [[], [7], [7, 9]]);
  assert.deepEqual(b.calls, [[7], [7, 9]]);

  assert.equal(unsubscribe(a.listener), true);
  assert.equal(unsubscribe(a.listener), false, 'no longer subscribed');
  change(() => macsim.addProcess({ pid: 11, input: true }));
  await waitFor(() => b.calls.length === 3, { what: 'the change for the one left' });
  assert.equal(a.calls.length, 3, 'an unsubscribed listener is called no more');

  assert.equal(unsubscribe(b.listener), true);
  assert.deepEqual(macsim.listeners(), [], 'the last unsubscribe stopped the module stream');
});

test('a subscriber that throws does not keep the list from the others', () => {
  // In a process of its own: the fault reaches the process as an uncaught
  // exception, as the module's own listener's would.
  const script = `
    const { subscribe } = require(${JSON.stringify(require.resolve('../../lib/shared-stream.js'))});
    const seen = [];
    process.on('uncaughtException', (error) => {
      seen.push('uncaught: ' + error.message);
      if (seen.length === 2) { console.log(JSON.stringify(seen)); process.exit(0); }
    });
    subscribe(() => { throw new Error('subscriber fault'); });
    subscribe((list) => {
      seen.push('good: ' + list.length);
      if (seen.length === 2) { console.log(JSON.stringify(seen)); process.exit(0); }
    });
    setTimeout(() => { console.log(JSON.stringify(seen)); process.exit(1); }, 20000);`;
  const result = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  assert.equal(result.status, 0, result.stdout + result.stderr);
  assert.deepEqual(JSON.parse(result.stdout).sort(), ['good: 0', 'uncaught: subscriber fault']);
});

test('no live activity: subscribe answers false and adds nobody; a non-function is a TypeError', () => {
  macsim.setProcessObjectListSupported(false);
  const { listener } = recorder();
  assert.equal(subscribe(listener), false);
  assert.equal(unsubscribe(listener), false);
  assert.throws(() => subscribe('listener'), { name: 'TypeError', message: 'Listener function expected' });
});
