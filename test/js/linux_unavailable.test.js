'use strict';
// The real Linux build's argument rules are the shared boundary's, the same
// as on the simulated Mac. (Applications, windows and trees without a
// display: linux_system_access.test.js; the clipboard without an X server:
// linux_clipboard.test.js.)
const test = require('node:test');
const assert = require('node:assert/strict');

const onLinux = process.platform === 'linux' ? false : 'the real Linux build exists on Linux only';
// This file answers for this machine, whatever the caller's environment says.
delete process.env.QUORVEL_PLATFORM;
const load = () => ({
  presence: require('../../lib/index.js'),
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
