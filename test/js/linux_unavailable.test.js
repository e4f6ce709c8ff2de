'use strict';
// The real Linux build where it does not answer yet: Pastebay and duskgate
// say plainly that they are not available. The argument rules are the shared
// boundary's, the same as on the simulated Mac. (Applications, windows and
// trees without a display: linux_system_access.test.js.)
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');

const onLinux = process.platform === 'linux' ? false : 'the real Linux build exists on Linux only';
// This file answers for this machine, whatever the caller's environment says.
delete process.env.QUORVEL_PLATFORM;
const load = () => ({
  presence: require('../../lib/index.js'),
  pastebay: require('../../lib/pastebay.js'),
  binaryPath: require('../../lib/native.js').binaryPath,
});

test('the argument rules are those of every platform', { skip: onLinux }, () => {
  const { presence } = load();
  const cases = [
    [() => presence.getWindows('1'), 'Process id array expected'],
    [() => presence.getAccessibilityTree('4242', {}), 'Process id and tree options expected'],
    [() => presence.getPermissionStatus('camera'), 'Permission kind expected'],
    [() => presence.requestPermission(), 'Permission kind expected'],
    [() => presence.start(), 'Activity listener expected'],
  ];
  for (const [call, message] of cases) assert.throws(call, { name: 'TypeError', message });
});

test('Pastebay throws a plain error from every function', { skip: onLinux }, () => {
  const { pastebay } = load();
  assert.deepEqual(Object.keys(pastebay), ['write', 'formats', 'clear', 'read', 'changeCounter']);
  const calls = [
    () => pastebay.write([{ format: 'text/plain', data: Buffer.from('x') }]),
    () => pastebay.formats(),
    () => pastebay.clear(),
    () => pastebay.read('text/plain'),
    () => pastebay.changeCounter(),
  ];
  for (const call of calls) {
    assert.throws(call, { name: 'Error', message: 'Pastebay is not available on this platform yet' });
  }
});

test('duskgate says the lock is not available and exits 1', { skip: onLinux }, () => {
  const { binaryPath } = load();
  const result = spawnSync(binaryPath('duskgate'), [], { encoding: 'utf8' });
  assert.equal(result.status, 1);
  assert.equal(result.stdout, '');
  assert.equal(result.stderr, 'duskgate: locking the screen is not available on this platform yet\n');
});
