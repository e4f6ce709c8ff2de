'use strict';
// Permissions on Linux follow one table: no consent exists for capture, X11
// needs none for screen reading, and accessibility is granted while the
// accessibility bus answers. A request resolves with the status at once.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useDesktopSession, programEnvironment } = require('./helpers/desktop_session');

delete process.env.QUORVEL_PLATFORM;
const session = useDesktopSession();
const presence = () => require('../../lib/index.js');

const KINDS = ['systemAudio', 'screenRecording', 'accessibility'];

// Runs `body` with some variables changed (undefined removes one), then
// puts them back.
async function withEnvironment(changes, body) {
  const saved = {};
  for (const [name, value] of Object.entries(changes)) {
    saved[name] = process.env[name];
    if (value === undefined) delete process.env[name];
    else process.env[name] = value;
  }
  try {
    return await body();
  } finally {
    for (const [name, value] of Object.entries(saved)) {
      if (value === undefined) delete process.env[name];
      else process.env[name] = value;
    }
  }
}

async function statuses() {
  const status = {};
  const requested = {};
  for (const kind of KINDS) {
    status[kind] = presence().getPermissionStatus(kind);
    requested[kind] = await presence().requestPermission(kind);
  }
  return { status, requested };
}

test('status and request answer from the table, inside and outside a desktop session', { skip: session.skip }, async () => {
  const cases = [
    {
      label: 'inside the session',
      env: {},
      expected: { systemAudio: 'not-required', screenRecording: 'not-required', accessibility: 'granted' },
    },
    {
      label: 'no session bus, no display',
      env: { DBUS_SESSION_BUS_ADDRESS: undefined, AT_SPI_BUS_ADDRESS: undefined, DISPLAY: undefined },
      expected: { systemAudio: 'not-required', screenRecording: 'unknown', accessibility: 'denied' },
    },
    {
      label: 'a session bus without an accessibility bus',
      env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus' },
      expected: { systemAudio: 'not-required', screenRecording: 'not-required', accessibility: 'denied' },
    },
    {
      label: 'the accessibility bus named directly',
      env: { DBUS_SESSION_BUS_ADDRESS: undefined, AT_SPI_BUS_ADDRESS: 'unix:path=/nonexistent/a11y' },
      expected: { systemAudio: 'not-required', screenRecording: 'not-required', accessibility: 'denied' },
    },
  ];
  for (const { label, env, expected } of cases) {
    const { status, requested } = await withEnvironment(env, statuses);
    assert.deepEqual(status, expected, label);
    assert.deepEqual(requested, expected, label);
  }
});

test('the accessibility bus address named directly is used', { skip: session.skip }, async () => {
  const { execFileSync } = require('node:child_process');
  const reply = execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus',
    'org.a11y.Bus.GetAddress'], { encoding: 'utf8', env: programEnvironment() });
  const address = /string "(.*)"/.exec(reply)[1];
  const status = await withEnvironment({ DBUS_SESSION_BUS_ADDRESS: undefined, AT_SPI_BUS_ADDRESS: address },
    () => presence().getPermissionStatus('accessibility'));
  assert.equal(status, 'granted');
});
