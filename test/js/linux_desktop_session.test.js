'use strict';
// The private desktop session: each part answers once start returns, in a
// fresh directory of its own, and stop ends exactly what start started.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { spawnSync } = require('node:child_process');
const { useDesktopSession, programEnvironment, parseEnvironment, script } = require('./helpers/desktop_session');

const session = useDesktopSession();

const run = (program, args) => spawnSync(program, args, { encoding: 'utf8', env: programEnvironment() });

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Processes whose environment says a bus of the session directory started them.
function startedOnDemand(dir) {
  const pids = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let environ;
    try {
      environ = fs.readFileSync(`/proc/${entry}/environ`, 'utf8');
    } catch {
      continue;
    }
    if (environ.split('\0').some((line) => line.startsWith(`DBUS_STARTER_ADDRESS=unix:path=${dir}/`))) {
      pids.push(Number(entry));
    }
  }
  return pids;
}

test('every part of the session answers, on private addresses', { skip: session.skip }, () => {
  const { QUORVEL_DESKTOP_SESSION: dir, DISPLAY, DBUS_SESSION_BUS_ADDRESS, PULSE_SERVER } = session.env;
  assert.match(dir, /quorvel-desktop\./);
  assert.match(DISPLAY, /^:\d+$/);
  assert.equal(DBUS_SESSION_BUS_ADDRESS, `unix:path=${dir}/bus`);
  assert.equal(PULSE_SERVER, `unix:${dir}/pulse.sock`);

  assert.match(run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).stdout, /window id # 0x/);
  const a11y = run('dbus-send', ['--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus',
    'org.a11y.Bus.GetAddress']);
  assert.equal(a11y.status, 0, a11y.stderr);
  assert.match(a11y.stdout, new RegExp(`unix:path=${dir}/`));
  const audio = run('pactl', ['info']);
  assert.equal(audio.status, 0, audio.stderr);
  assert.match(audio.stdout, /Default Sink: quorvel_speakers/);
  assert.match(audio.stdout, /Default Source: quorvel_mic/);
});

test('stop ends every process start recorded, with what they started, and removes the directory',
  { skip: session.skip, timeout: 120000 }, () => {
    const started = spawnSync('bash', [script, 'start'], { encoding: 'utf8', env: programEnvironment() });
    assert.equal(started.status, 0, started.stderr);
    const dir = /^export QUORVEL_DESKTOP_SESSION='(.*)'$/m.exec(started.stdout)[1];
    const recorded = fs.readFileSync(`${dir}/pids`, 'utf8').trim().split('\n').map((line) => {
      const [pid, name] = line.split(' ');
      return { pid: Number(pid), name };
    });
    assert.deepEqual(recorded.map((entry) => entry.name),
      ['Xvfb', 'dbus-daemon', 'at-spi-bus-launcher', 'openbox', 'pulseaudio']);
    // The accessibility bus launcher runs a bus of its own: stopped with it.
    const children = run('ps', ['-o', 'pid=', '--ppid', String(recorded[2].pid)]).stdout.trim().split(/\s+/)
      .filter(Boolean).map(Number);
    assert.ok(children.length > 0, 'the launcher has started its bus');
    // A service the accessibility bus starts on demand, detached by the bus.
    const env = programEnvironment(parseEnvironment(started.stdout));
    const a11yAddress = /string "(.*)"/.exec(spawnSync('dbus-send', ['--session', '--print-reply',
      '--dest=org.a11y.Bus', '/org/a11y/bus', 'org.a11y.Bus.GetAddress'], { encoding: 'utf8', env: { ...process.env, ...env } }).stdout)[1];
    const ping = spawnSync('dbus-send', [`--bus=${a11yAddress}`, '--print-reply', '--dest=org.a11y.atspi.Registry',
      '/org/a11y/atspi/accessible/root', 'org.freedesktop.DBus.Peer.Ping'], { encoding: 'utf8' });
    assert.equal(ping.status, 0, ping.stderr);
    const activated = startedOnDemand(dir);
    assert.ok(activated.length > 0, 'the registry was started on demand');
    const everything = [...recorded.map((entry) => entry.pid), ...children, ...activated];
    for (const pid of everything) assert.ok(alive(pid), `process ${pid} runs`);

    const stopped = spawnSync('bash', [script, 'stop', dir], { encoding: 'utf8', env: programEnvironment() });
    assert.equal(stopped.status, 0, stopped.stderr);
    for (const pid of everything) assert.ok(!alive(pid), `process ${pid} is gone`);
    assert.ok(!fs.existsSync(dir), 'the directory is removed');
  });

test('stop refuses a directory that is not a session', { skip: session.skip }, () => {
  const result = spawnSync('bash', [script, 'stop', '/tmp'], { encoding: 'utf8', env: programEnvironment() });
  assert.equal(result.status, 2);
  assert.equal(result.stderr, 'desktop-session: /tmp is not a session directory\n');
});
