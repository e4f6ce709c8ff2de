'use strict';
// Why an answer may be empty, on the real Linux desktop: each capability's
// state with the session whole, and with each of its parts missing, in a
// process of its own whose environment lacks that part.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { useLinuxSession } = require('./helpers/desktop_session');

const session = useLinuxSession();
const availability = path.join(__dirname, '..', '..', 'lib', 'availability.js');

// Each capability's code (null: available), read in a child whose
// environment is this one changed by `changes` (undefined removes a name).
function codesWith(changes) {
  const env = { ...process.env };
  delete env.QUORVEL_PLATFORM;
  for (const [name, value] of Object.entries(changes)) {
    if (value === undefined) delete env[name];
    else env[name] = value;
  }
  const script = `require(${JSON.stringify(availability)}).getAvailability().then((states) => console.log(JSON.stringify(states)))`;
  const child = spawnSync(process.execPath, ['-e', script], { env, encoding: 'utf8', timeout: 30000 });
  assert.equal(child.status, 0, child.stderr);
  const states = JSON.parse(child.stdout);
  for (const state of Object.values(states)) {
    assert.equal(typeof state.available, 'boolean');
    assert.equal(state.available, state.code === null);
    assert.equal(state.available, state.reason === null);
  }
  return { codes: Object.fromEntries(Object.entries(states).map(([name, state]) => [name, state.code])), states };
}

const WHOLE = { audioActivity: null, runningApps: null, windows: null, trees: null, pasteboard: null, screenLock: null };

test('each capability says whether it answers here, and why not', { skip: session.skip }, () => {
  const cases = [
    { name: 'the whole session', changes: {}, expected: {} },
    // Applications and windows still come from the accessibility bus.
    { name: 'no display', changes: { DISPLAY: undefined }, expected: { pasteboard: 'no-display' }, reason: /DISPLAY is not set/ },
    {
      name: 'Wayland alone',
      changes: { DISPLAY: undefined, WAYLAND_DISPLAY: 'wayland-quorvel-test' },
      expected: { pasteboard: 'no-display' },
      reason: /only a Wayland compositor/,
    },
    {
      name: 'a display nobody serves',
      changes: { DISPLAY: ':97' },
      expected: { pasteboard: 'display-unreachable' },
      reason: /DISPLAY=:97 does not answer/,
    },
    {
      name: 'neither a display nor an accessibility bus',
      changes: { DISPLAY: undefined, DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus', AT_SPI_BUS_ADDRESS: undefined },
      expected: { runningApps: 'no-display', windows: 'no-display', trees: 'no-accessibility-bus', pasteboard: 'no-display' },
      reason: /DISPLAY is not set/,
    },
    { name: 'no audio server', changes: { PULSE_SERVER: 'unix:/nonexistent/pulse' }, expected: { audioActivity: 'no-audio-server' } },
    {
      name: 'no accessibility bus',
      changes: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus', AT_SPI_BUS_ADDRESS: undefined, DISPLAY: ':97' },
      expected: { trees: 'no-accessibility-bus', runningApps: 'display-unreachable', windows: 'display-unreachable', pasteboard: 'display-unreachable' },
    },
    // The bus named on the display (AT_SPI_BUS) is found without a session bus, as libatspi finds it.
    {
      name: 'no session bus, the accessibility bus on the display',
      changes: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus', AT_SPI_BUS_ADDRESS: undefined },
      expected: {},
    },
  ];
  for (const { name, changes, expected, reason } of cases) {
    const { codes, states } = codesWith(changes);
    assert.deepEqual(codes, { ...WHOLE, ...expected }, name);
    if (reason) assert.match(states.pasteboard.reason, reason, name);
  }
});

test('the accessibility switch off is said as such, and a request mends it', { skip: session.skip }, () => {
  const setSwitch = (on) => {
    const result = spawnSync('dbus-send', ['--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus',
      'org.freedesktop.DBus.Properties.Set', 'string:org.a11y.Status', 'string:IsEnabled', `variant:boolean:${on}`], { encoding: 'utf8' });
    assert.equal(result.status, 0, result.stderr);
  };
  setSwitch(false);
  try {
    const { codes, states } = codesWith({});
    assert.deepEqual(codes, { ...WHOLE, trees: 'accessibility-off' });
    assert.match(states.trees.reason, /requestPermission\("accessibility"\) switches it on/);
  } finally {
    setSwitch(true);
  }
  assert.deepEqual(codesWith({}).codes, WHOLE);
});
