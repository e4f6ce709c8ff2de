'use strict';
// duskgate on Linux against stand-in lock services on private buses: the
// order it asks in, what it asks, its exit status, and its silence.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { useLinuxSession, programEnvironment } = require('./helpers/desktop_session');
const { settleWithin } = require('./helpers/wait_for');
const { missingProgramsReason, PYTHON } = require('./helpers/programs');

const session = useLinuxSession();
const { binaryPath } = require('../../lib/native.js');
const skip = session.skip || missingProgramsReason(['python-dbus']);
const standIn = path.join(__dirname, 'fixtures', 'lock_service.py');

let dir; // the session's directory, for logs and bus sockets
let systemBus; // a second private bus standing in for the system bus

test.before(() => {
  if (skip) return;
  dir = session.env.QUORVEL_DESKTOP_SESSION;
  const address = `unix:path=${path.join(dir, 'system-bus')}`;
  const started = spawnSync('dbus-daemon', ['--session', '--fork', `--address=${address}`, '--print-pid=1'], {
    encoding: 'utf8',
    env: programEnvironment(),
  });
  assert.equal(started.status, 0, started.stderr);
  systemBus = { address, pid: Number(started.stdout.trim()) };
});

test.after(() => {
  if (systemBus) process.kill(systemBus.pid, 'SIGTERM');
});

const FREEDESKTOP = {
  service: 'org.freedesktop.ScreenSaver',
  path: '/org/freedesktop/ScreenSaver',
  interface: 'org.freedesktop.ScreenSaver',
  member: 'Lock',
  args: [],
};
const GNOME = {
  service: 'org.gnome.ScreenSaver',
  path: '/org/gnome/ScreenSaver',
  interface: 'org.gnome.ScreenSaver',
  member: 'Lock',
  args: [],
};
const LOGIN = (session) => ({
  service: 'org.freedesktop.login1',
  path: '/org/freedesktop/login1',
  interface: 'org.freedesktop.login1.Manager',
  member: 'LockSession',
  args: [session],
});

// Starts a stand-in answering for `answers` ({ busName: 'accept' | 'refuse' })
// and resolves once it owns every name.
async function startStandIn(log, answers, { system = false } = {}) {
  const args = [standIn, ...(system ? ['--system'] : []), log, ...Object.entries(answers).map(([n, a]) => `${n}=${a}`)];
  const child = spawn(PYTHON, args, {
    env: { ...programEnvironment(), DBUS_SYSTEM_BUS_ADDRESS: systemBus.address },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let errors = '';
  child.stderr.on('data', (chunk) => (errors += chunk));
  await settleWithin(new Promise((resolve) => {
    child.stdout.on('data', (chunk) => String(chunk).includes('ready') && resolve());
  }), { what: 'the stand-in to own its names', child }).catch((error) => {
    throw new Error(`${error.message}: ${errors}`);
  });
  return child;
}

function runDuskgate(env) {
  return spawnSync(binaryPath('duskgate'), ['--help', 'ignored'], { env, encoding: 'utf8', timeout: 30000 });
}

test('asks the screen-saver services, then the login manager, in order, and exits 0 only when one accepted', { skip }, async () => {
  const cases = [
    { name: 'the freedesktop service accepts', session: { [FREEDESKTOP.service]: 'accept', [GNOME.service]: 'accept' }, calls: [FREEDESKTOP], exit: 0 },
    { name: 'it refuses, GNOME accepts', session: { [FREEDESKTOP.service]: 'refuse', [GNOME.service]: 'accept' }, calls: [FREEDESKTOP, GNOME], exit: 0 },
    { name: 'only GNOME runs', session: { [GNOME.service]: 'accept' }, calls: [GNOME], exit: 0 },
    {
      name: 'both refuse, the login manager accepts',
      session: { [FREEDESKTOP.service]: 'refuse', [GNOME.service]: 'refuse' },
      system: { [LOGIN().service]: 'accept' },
      calls: [FREEDESKTOP, GNOME, LOGIN('auto')],
      exit: 0,
    },
    {
      name: 'everyone refuses',
      session: { [FREEDESKTOP.service]: 'refuse' },
      system: { [LOGIN().service]: 'refuse' },
      calls: [FREEDESKTOP, LOGIN('auto'), LOGIN('')],
      exit: 1,
    },
    { name: 'no service at all', session: {}, calls: [], exit: 1 },
    {
      // A lock screen may take a few seconds to appear before its service answers.
      name: 'the freedesktop service accepts after 6 s',
      session: { [FREEDESKTOP.service]: 'accept-after-6', [GNOME.service]: 'accept' },
      calls: [FREEDESKTOP],
      exit: 0,
    },
    {
      // It may still lock: no second lock screen is asked for.
      name: 'the freedesktop service never answers',
      session: { [FREEDESKTOP.service]: 'silent', [GNOME.service]: 'accept' },
      system: { [LOGIN().service]: 'accept' },
      calls: [FREEDESKTOP],
      exit: 1,
    },
  ];
  for (const [index, { name, session: sessionAnswers, system, calls, exit }] of cases.entries()) {
    const log = path.join(dir, `lock-calls-${index}.log`);
    const standIns = [];
    try {
      if (Object.keys(sessionAnswers).length > 0) standIns.push(await startStandIn(log, sessionAnswers));
      if (system) standIns.push(await startStandIn(log, system, { system: true }));
      const result = runDuskgate({
        ...process.env,
        DBUS_SYSTEM_BUS_ADDRESS: system ? systemBus.address : `unix:path=${path.join(dir, 'no-system-bus')}`,
      });
      assert.equal(result.error, undefined, name);
      assert.equal(result.status, exit, name);
      assert.equal(result.stdout, '', name);
      assert.equal(result.stderr, '', name);
      const recorded = fs.existsSync(log) ? fs.readFileSync(log, 'utf8').trim().split('\n').filter(Boolean).map(JSON.parse) : [];
      assert.deepEqual(recorded, calls, name);
    } finally {
      for (const child of standIns) child.kill('SIGKILL');
    }
  }
});

test('without any bus it fails, quietly', { skip }, () => {
  const env = { ...process.env, XDG_RUNTIME_DIR: path.join(dir, 'no-runtime') };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  env.DBUS_SYSTEM_BUS_ADDRESS = `unix:path=${path.join(dir, 'no-system-bus')}`;
  const result = runDuskgate(env);
  assert.equal(result.status, 1);
  assert.equal(result.stdout, '');
  assert.equal(result.stderr, '');
});

// The machine's libdbus, hidden from duskgate alone: a private mount
// namespace puts an empty file over it.
function hiddenLibraryRun() {
  const dirs = ['/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/lib64', '/lib64', '/usr/lib'];
  const found = dirs.map((each) => path.join(each, 'libdbus-1.so.3')).find((file) => fs.existsSync(file));
  assert.ok(found, 'libdbus-1.so.3 is installed');
  const real = fs.realpathSync(found);
  return spawnSync('unshare', ['-m', 'sh', '-c', 'mount --bind /dev/null "$1" && exec "$2"', 'sh', real, binaryPath('duskgate')],
    { env: programEnvironment(), encoding: 'utf8', timeout: 30000 });
}

test('without the D-Bus library it exits 2, saying so in one line, instead of failing to load', { skip }, (t) => {
  const probe = spawnSync('unshare', ['-m', 'true']);
  if (probe.status !== 0) {
    if (process.env.CI === 'true') assert.fail(`needs unshare -m (a private mount namespace): ${probe.stderr}`);
    t.skip('needs unshare -m (a private mount namespace), which this machine refuses');
    return;
  }
  const result = hiddenLibraryRun();
  assert.equal(result.status, 2, result.stderr);
  assert.equal(result.stdout, '');
  assert.match(result.stderr, /^duskgate: the D-Bus library \(libdbus-1\.so\.3, Debian's libdbus-1-3\) cannot be loaded, so no lock service was asked: .+\n$/);
});

test('lockScreen: resolves once a service locked, else rejects naming each service tried and its answer', { skip }, async () => {
  const { lockScreen } = require('../../lib/duskgate.js');
  const cases = [
    { name: 'GNOME accepts', session: { [FREEDESKTOP.service]: 'refuse', [GNOME.service]: 'accept' }, attempts: null },
    {
      name: 'everyone refuses',
      session: { [FREEDESKTOP.service]: 'refuse', [GNOME.service]: 'refuse' },
      system: { [LOGIN().service]: 'refuse' },
      attempts: [
        'org.freedesktop.ScreenSaver Lock: refused (org.example.Refused)',
        'org.gnome.ScreenSaver Lock: refused (org.example.Refused)',
        'org.freedesktop.login1 LockSession auto: refused (org.example.Refused)',
        'org.freedesktop.login1 LockSession "": refused (org.example.Refused)',
      ],
    },
    {
      name: 'no service, no system bus',
      session: {},
      attempts: [
        'org.freedesktop.ScreenSaver Lock: refused (org.freedesktop.DBus.Error.ServiceUnknown)',
        'org.gnome.ScreenSaver Lock: refused (org.freedesktop.DBus.Error.ServiceUnknown)',
        'system bus: not reachable',
      ],
    },
  ];
  const saved = process.env.DBUS_SYSTEM_BUS_ADDRESS;
  for (const [index, { name, session: sessionAnswers, system, attempts }] of cases.entries()) {
    const log = path.join(dir, `lock-screen-${index}.log`);
    const standIns = [];
    try {
      if (Object.keys(sessionAnswers).length > 0) standIns.push(await startStandIn(log, sessionAnswers));
      if (system) standIns.push(await startStandIn(log, system, { system: true }));
      process.env.DBUS_SYSTEM_BUS_ADDRESS = system ? systemBus.address : `unix:path=${path.join(dir, 'no-system-bus')}`;
      if (attempts === null) {
        await lockScreen();
      } else {
        await assert.rejects(lockScreen(), (error) => {
          assert.equal(error.code, 'QUORVEL_LOCK_FAILED', name);
          assert.equal(error.status, 1, name);
          assert.deepEqual(error.attempts, attempts, name);
          assert.equal(error.message, `the screen was not locked (duskgate exited with status 1): ${attempts.join('; ')}`, name);
          return true;
        });
      }
    } finally {
      if (saved === undefined) delete process.env.DBUS_SYSTEM_BUS_ADDRESS;
      else process.env.DBUS_SYSTEM_BUS_ADDRESS = saved;
      for (const child of standIns) child.kill('SIGKILL');
    }
  }
});
