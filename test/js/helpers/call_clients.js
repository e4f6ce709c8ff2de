'use strict';
// Real call clients from Debian for the Linux tests, started in the private
// desktop session: Mumble (a Qt application) beside a local mumble-server,
// and two baresip user agents in a SIP call on the loopback network, their
// audio through the session's audio server. Everything started here is
// stopped with stopAll() (gtk_apps) or the handles' own stop().
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { missingReason } = require('./missing_tool');
const { startApp, stopApp, waitFor } = require('./gtk_apps');
const { PYTHON } = require('./programs');

const PROGRAMS = [
  ['mumble', 'mumble'],
  ['murmurd', 'mumble-server'],
  ['baresip', 'baresip-core'],
  ['xdotool', 'xdotool'],
];

function hasProgram(name) {
  return (process.env.PATH || '').split(':').some((dir) => dir && fs.existsSync(path.join(dir, name)));
}

// A whole file's skip reason when the clients are missing (in CI a failing
// test instead), else false.
function missingCallClientsReason() {
  const missing = PROGRAMS.filter(([program]) => !hasProgram(program)).map(([, pkg]) => pkg);
  const qt = spawnSync(PYTHON, ['-c', 'try:\n import PyQt6.QtWidgets\nexcept ImportError:\n import PyQt5.QtWidgets'], { stdio: 'ignore' });
  if (qt.status !== 0) missing.push('python3-pyqt6 (or python3-pyqt5)');
  const reason = missing.length === 0 ? null : `the call-client tests need ${missing.join(', ')} (.ci/run installs them)`;
  return missingReason('the call clients are installed', process.platform === 'linux' ? reason : null);
}

// Mumble, the session's accessibility switch already on (as a user's
// desktop with a screen reader has it): it joins the bus at its start.
function startMumble(args = []) {
  return startApp('mumble', args);
}

// A mumble-server of our own on a free loopback port, its state in a fresh
// directory; resolves once it listens.
async function startMumbleServer() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-murmur-'));
  // The server drops root for its own user, which must reach its database.
  fs.chmodSync(dir, 0o777);
  const port = 20000 + (process.pid % 20000);
  fs.writeFileSync(path.join(dir, 'murmur.ini'), [
    `database=${path.join(dir, 'murmur.sqlite')}`,
    'host=127.0.0.1',
    `port=${port}`,
    'welcometext=',
    'bonjour=false',
    '',
  ].join('\n'));
  const server = spawn('murmurd', ['-ini', path.join(dir, 'murmur.ini'), '-fg'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  const collect = (chunk) => { log += chunk; };
  server.stdout.on('data', collect);
  server.stderr.on('data', collect);
  server.on('error', () => {});
  await waitFor('mumble-server to listen', () => {
    if (server.exitCode !== null) throw new Error(`mumble-server ended: ${log}`);
    return /Server listening on/.test(log) || /Announcing server/.test(log);
  });
  return {
    url: `mumble://tester@127.0.0.1:${port}/`,
    log: () => log,
    stop: async () => {
      await stopApp(server);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// The loopback address the SIP agents use: baresip's media refuses
// 127.0.0.1 but takes another address of the loopback network.
const SIP_HOST = '127.0.0.2';

function writeAgentConfig(dir, user, port, extra) {
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'config'), [
    'poll_method epoll',
    `sip_listen ${SIP_HOST}:${port}`,
    `net_interface ${SIP_HOST}`,
    // ALSA's default device is the session's audio server (Debian's pulse plug-in).
    'audio_player alsa,default',
    'audio_source alsa,default',
    'audio_alert alsa,default',
    'module_path /usr/lib/baresip/modules',
    'module g711.so',
    'module alsa.so',
    'module account.so',
    'module menu.so',
    '',
  ].join('\n'));
  fs.writeFileSync(path.join(dir, 'accounts'), `<sip:${user}@${SIP_HOST}:${port}>;regint=0${extra}\n`);
}

function startAgent(dir, args) {
  const child = spawn('baresip', ['-f', dir, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  child.output = '';
  const collect = (chunk) => { child.output += chunk; };
  child.stdout.on('data', collect);
  child.stderr.on('data', collect);
  child.on('error', () => {});
  return child;
}

// Two baresip agents, the callee answering by itself; `call()` has the caller
// dial and resolves once both say the call is established; `hangUp()` ends
// the caller, which hangs up as it quits. Ports differ per test process; each
// agent also takes the next port for TLS.
function sipAgents() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-sip-'));
  const base = 30000 + (process.pid % 10000) * 2;
  const calleeAddress = `sip:bob@${SIP_HOST}:${base + 10}`;
  writeAgentConfig(path.join(dir, 'alice'), 'alice', base, '');
  writeAgentConfig(path.join(dir, 'bob'), 'bob', base + 10, ';answermode=auto');
  const callee = startAgent(path.join(dir, 'bob'), []);
  let caller = null;
  const established = (child) => /Call established/.test(child.output);
  return {
    callee,
    get caller() {
      return caller;
    },
    calleeAddress,
    async call() {
      await waitFor('the callee to be ready', () => {
        if (callee.exitCode !== null) throw new Error(`baresip (callee) ended: ${callee.output}`);
        return /baresip is ready/.test(callee.output);
      });
      caller = startAgent(path.join(dir, 'alice'), ['-e', `/dial ${calleeAddress}`]);
      await waitFor('the call to be established', () => {
        if (caller.exitCode !== null) throw new Error(`baresip (caller) ended: ${caller.output}`);
        return established(caller) && established(callee);
      });
    },
    async hangUp() {
      if (caller === null || caller.exitCode !== null) return;
      const exited = new Promise((resolve) => caller.once('exit', resolve));
      caller.kill('SIGTERM');
      await exited;
    },
    async stop() {
      await Promise.all([caller, callee].filter(Boolean).map(stopApp));
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

module.exports = { missingCallClientsReason, startMumble, startMumbleServer, sipAgents, SIP_HOST };
