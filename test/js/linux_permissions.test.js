'use strict';
// Permissions on Linux follow one table: no consent exists for capture, X11
// needs none for screen reading, and accessibility is granted while the
// accessibility bus answers and the session's switch is on. A request
// resolves with the status at once; one for accessibility first switches it on.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useLinuxSession, programEnvironment } = require('./helpers/desktop_session');
const { missingApplicationsReason } = require('./helpers/gtk_apps');
const { withEnvironment } = require('./helpers/environment');

const session = useLinuxSession();
const gtkMissing = missingApplicationsReason();
const presence = () => require('../../lib/index.js');

const KINDS = ['systemAudio', 'screenRecording', 'accessibility'];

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
      label: 'a session bus without an accessibility bus, nor a display to name one',
      env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus', DISPLAY: undefined },
      expected: { systemAudio: 'not-required', screenRecording: 'unknown', accessibility: 'denied' },
    },
    {
      // libatspi finds the bus on the display's root window (AT_SPI_BUS), and
      // so reads trees: the status says so too.
      label: 'no session bus, the accessibility bus named on the display',
      env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus' },
      expected: { systemAudio: 'not-required', screenRecording: 'not-required', accessibility: 'granted' },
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

// The session's accessibility switch, through the bus launcher as a screen reader sets it.
function a11yStatus(property, value) {
  const { execFileSync } = require('node:child_process');
  const args = ['--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus'];
  if (value === undefined) {
    args.push('org.freedesktop.DBus.Properties.Get', 'string:org.a11y.Status', `string:${property}`);
  } else {
    args.push('org.freedesktop.DBus.Properties.Set', 'string:org.a11y.Status', `string:${property}`, `variant:boolean:${value}`);
  }
  const reply = execFileSync('dbus-send', args, { encoding: 'utf8', env: programEnvironment() });
  return value === undefined ? /boolean (true|false)/.exec(reply)[1] === 'true' : value;
}

test('accessibility follows the session\'s switch; a request switches it on; while off, no addresses and no trees', { skip: session.skip || gtkMissing }, async () => {
  const { startFixture, stopAll, waitFor } = require('./helpers/gtk_apps');
  const url = 'https://meet.example/switch';
  const fixture = startFixture(['--title', 'Switch page', '--document', url]);
  try {
    await waitFor('the address while on', async () => (await presence().getWindows([fixture.pid]))?.[0]?.url === url);
    const cases = [
      { isEnabled: false, screenReader: false, status: 'not-determined' },
      { isEnabled: false, screenReader: true, status: 'granted' },
      { isEnabled: true, screenReader: false, status: 'granted' },
    ];
    for (const { isEnabled, screenReader, status } of cases) {
      a11yStatus('IsEnabled', isEnabled);
      a11yStatus('ScreenReaderEnabled', screenReader);
      assert.equal(presence().getPermissionStatus('accessibility'), status, JSON.stringify({ isEnabled, screenReader }));
    }

    a11yStatus('IsEnabled', false);
    a11yStatus('ScreenReaderEnabled', false);
    // Off: titles only, and no tree, as on a Mac without trust.
    assert.deepEqual(await presence().getWindows([fixture.pid]), [{ processId: fixture.pid, title: 'Switch page' }]);
    assert.equal(await presence().getAccessibilityTree(fixture.pid), null);
    // The other kinds do not touch the switch.
    await presence().requestPermission('screenRecording');
    assert.equal(a11yStatus('IsEnabled'), false);

    assert.equal(await presence().requestPermission('accessibility'), 'granted');
    assert.equal(a11yStatus('IsEnabled'), true, 'switched on as a screen reader would');
    assert.deepEqual(await presence().getWindows([fixture.pid]), [{ processId: fixture.pid, title: 'Switch page', url }]);
    const tree = await presence().getAccessibilityTree(fixture.pid);
    assert.ok(Array.isArray(tree) && tree.length === 1, 'a tree once on');
    // Already on: a request changes nothing and answers granted.
    assert.equal(await presence().requestPermission('accessibility'), 'granted');
  } finally {
    a11yStatus('IsEnabled', true);
    a11yStatus('ScreenReaderEnabled', false);
    await stopAll();
  }
});

// A session bus of its own that starts nothing on demand, so what it offers
// is only what a test puts there.
function bareSessionBus(t) {
  const fs = require('node:fs');
  const os = require('node:os');
  const path = require('node:path');
  const { spawnSync } = require('node:child_process');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-bare-bus-'));
  const address = `unix:path=${path.join(dir, 'bus')}`;
  fs.writeFileSync(path.join(dir, 'bus.conf'), `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>${address}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`);
  const started = spawnSync('dbus-daemon', [`--config-file=${path.join(dir, 'bus.conf')}`, '--fork', '--print-pid=1'], {
    encoding: 'utf8',
    env: programEnvironment(),
  });
  assert.equal(started.status, 0, started.stderr);
  const pid = Number(started.stdout.trim());
  t.after(() => {
    process.kill(pid, 'SIGTERM');
    fs.rmSync(dir, { recursive: true, force: true });
  });
  return address;
}

test('screen recording on a Wayland session: not-determined while the desktop portal can ask, unknown without it, whatever DISPLAY says', { skip: session.skip }, async (t) => {
  const path = require('node:path');
  const { spawn } = require('node:child_process');
  const { PYTHON } = require('./helpers/programs');
  const address = bareSessionBus(t);
  const wayland = { DBUS_SESSION_BUS_ADDRESS: address, WAYLAND_DISPLAY: 'wayland-quorvel-test' };
  const status = () => presence().getPermissionStatus('screenRecording');
  await withEnvironment(wayland, async () => {
    assert.equal(status(), 'unknown', 'no portal on the bus');
    assert.equal(await presence().requestPermission('screenRecording'), 'unknown');
  });
  await withEnvironment({ ...wayland, WAYLAND_DISPLAY: undefined, XDG_SESSION_TYPE: 'wayland' }, async () => {
    assert.equal(status(), 'unknown', 'a Wayland session told by XDG_SESSION_TYPE');
  });
  // A stand-in takes the portal's name.
  const log = path.join(require('node:os').tmpdir(), `quorvel-portal-${process.pid}.log`);
  const portal = spawn(PYTHON, [path.join(__dirname, 'fixtures', 'lock_service.py'), log, 'org.freedesktop.portal.Desktop=silent'], {
    env: { ...programEnvironment(), DBUS_SESSION_BUS_ADDRESS: address },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  t.after(() => portal.kill('SIGKILL'));
  const { settleWithin } = require('./helpers/wait_for');
  await settleWithin(new Promise((resolve) => portal.stdout.on('data', (chunk) => String(chunk).includes('ready') && resolve())),
    { what: 'the stand-in portal to own its name', child: portal });
  await withEnvironment(wayland, async () => {
    assert.equal(status(), 'not-determined');
    assert.equal(await presence().requestPermission('screenRecording'), 'not-determined');
  });
  // The same bus without Wayland: X11's rule.
  await withEnvironment({ DBUS_SESSION_BUS_ADDRESS: address }, async () => assert.equal(status(), 'not-required'));
});
