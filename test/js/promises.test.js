'use strict';
// The promises of requestPermission, getWindows and getAccessibilityTree are
// made from the Promise the module found when it loaded, and settle whatever
// the caller does meanwhile. Each case runs in a process of its own: they
// change globals and install promise hooks.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');

const macsimPath = require.resolve('../../lib/macsim.js');
const indexPath = require.resolve('../../lib/index.js');

function runScenario(body) {
  const source = `
    const macsim = require(${JSON.stringify(macsimPath)});
    const presence = require(${JSON.stringify(indexPath)});
    macsim.setConsentRequestBehavior({ mode: 'at-once', granted: true });
    ${body}
  `;
  const result = spawnSync(process.execPath, ['-e', source], { encoding: 'utf8', timeout: 60000 });
  assert.equal(result.signal, null, result.stderr);
  assert.equal(result.status, 0, result.stderr);
  return JSON.parse(result.stdout);
}

test('a global Promise replaced after loading does not change the promises the module makes', () => {
  const result = runScenario(`
    const RealPromise = Promise;
    globalThis.Promise = function Fake() { throw new Error('the fake was used'); };
    const made = [presence.getWindows([]), presence.requestPermission('systemAudio'),
      presence.getAccessibilityTree(1, {})];
    RealPromise.all(made).then((values) => console.log(JSON.stringify({
      real: made.map((promise) => promise instanceof RealPromise),
      values,
      status: presence.getPermissionStatus('systemAudio'),
    })));
  `);
  assert.deepEqual(result.real, [true, true, true]);
  assert.deepEqual(result.values, [null, result.status, null]);
  assert.equal(typeof result.status, 'string');
});

test('a promise hook that calls the module while one of its promises is being made gets both promises', () => {
  const result = runScenario(`
    const asyncHooks = require('node:async_hooks');
    let inner = null;
    const hook = asyncHooks.createHook({
      init(id, type) {
        if (type === 'PROMISE' && inner === null) inner = presence.requestPermission('systemAudio');
      },
    });
    hook.enable();
    const outer = presence.getWindows([]);
    hook.disable();
    Promise.all([outer, inner]).then((values) =>
      console.log(JSON.stringify({ values, status: presence.getPermissionStatus('systemAudio') })));
  `);
  assert.deepEqual(result.values, [null, result.status]);
  assert.equal(typeof result.status, 'string');
});
