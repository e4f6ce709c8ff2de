'use strict';
// The private desktop session (scripts/desktop-session.sh) for tests of the
// real Linux backend: started once per test file, before its first test, and
// stopped after its last one. Its environment (DISPLAY, the session bus,
// PULSE_SERVER ...) becomes this process's, so the modules loaded here and
// every program the tests start use the session.
//
// Where the session's programs are missing the tests skip with a plain
// message; in CI (CI=true) a failing test says what is missing instead.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const script = path.join(__dirname, '..', '..', '..', 'scripts', 'desktop-session.sh');

// Why the session cannot run here, or null when it can.
function unavailableReason() {
  if (process.platform !== 'linux') return 'the private desktop session runs on Linux only';
  const check = spawnSync('bash', [script, 'check'], { encoding: 'utf8', env: programEnvironment() });
  if (check.status === 0) return null;
  return `the private desktop session needs programs this machine lacks: ${(check.stdout || check.stderr).trim()}`;
}

// Parses the script's "export NAME='value'" lines.
function parseEnvironment(text) {
  const env = {};
  for (const line of text.split('\n')) {
    const match = /^export ([A-Z_]+)='(.*)'$/.exec(line);
    if (match) env[match[1]] = match[2];
  }
  return env;
}

// The environment for the session's programs and the programs tests start:
// the sanitizer run's preloaded runtime is for node alone.
function programEnvironment(env = process.env) {
  const copy = { ...env };
  delete copy.LD_PRELOAD;
  return copy;
}

// Starts a private session; its environment ("export" lines parsed), or
// throws with what the script said.
function startSession() {
  const started = spawnSync('bash', [script, 'start'], { encoding: 'utf8', env: programEnvironment() });
  if (started.status !== 0) {
    throw new Error(`desktop-session start failed (${started.status}): ${started.stdout}${started.stderr}`);
  }
  return parseEnvironment(started.stdout);
}

function stopSession(dir) {
  const result = spawnSync('bash', [script, 'stop', dir], { encoding: 'utf8', env: programEnvironment() });
  if (result.status !== 0) throw new Error(`desktop-session stop failed: ${result.stderr}`);
}

// Registers the session's start and stop with this test file. The returned
// object's `skip` is a reason to pass as a test's skip option (false when the
// session runs), and `env` its environment once started.
function useDesktopSession() {
  const session = { skip: false, env: null };
  const reason = unavailableReason();
  if (reason !== null) {
    if (process.env.CI === 'true') {
      test('the private desktop session can start', () => assert.fail(reason));
    }
    session.skip = reason;
    return session;
  }

  let dir = null;
  // A file that ends abruptly still stops what it started.
  const stopAtExit = () => {
    if (dir !== null) stopSession(dir);
  };
  test.before(() => {
    session.env = startSession();
    dir = session.env.QUORVEL_DESKTOP_SESSION;
    process.once('exit', stopAtExit);
    Object.assign(process.env, session.env);
  });
  test.after(() => {
    if (dir === null) return;
    const stopping = dir;
    dir = null;
    process.removeListener('exit', stopAtExit);
    stopSession(stopping);
  });
  return session;
}

// The opening of a Linux test file: it answers for this machine, whatever
// the caller's environment says (the modules load at a test's first call,
// after this), and its private session starts before its tests.
function useLinuxSession() {
  delete process.env.QUORVEL_PLATFORM;
  return useDesktopSession();
}

module.exports = {
  useDesktopSession,
  useLinuxSession,
  unavailableReason,
  startSession,
  stopSession,
  programEnvironment,
  parseEnvironment,
  script,
};
