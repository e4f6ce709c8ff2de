'use strict';
// Real GTK applications for the Linux tests, started in the private desktop
// session: zenity, yad, and our own fixture (fixtures/gtk_window.py) where a
// test needs what those cannot show. Every application a test starts is
// stopped when the test file ends.
const path = require('node:path');
const fs = require('node:fs');
const { spawn, spawnSync } = require('node:child_process');
const { waitFor: waitForCondition } = require('./wait_for');
const { missingReason } = require('./missing_tool');

const FIXTURE = path.join(__dirname, '..', 'fixtures', 'gtk_window.py');
// The system's interpreter: it is the one with the GTK bindings.
const PYTHON = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

function hasProgram(name) {
  return spawnSync('sh', ['-c', `command -v ${name}`], { stdio: 'ignore' }).status === 0;
}

// Why the applications cannot run here, or null.
function missingApplications() {
  const missing = ['zenity', 'yad', 'xprop'].filter((name) => !hasProgram(name));
  const gi = spawnSync(PYTHON, ['-c', "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk"], {
    stdio: 'ignore',
  });
  if (gi.status !== 0) missing.push('python3-gi with GTK 3 (gir1.2-gtk-3.0)');
  return missing.length === 0 ? null : `the Linux tests need: ${missing.join(', ')}`;
}

// A whole file's skip reason when the applications cannot run here (in CI a
// failing test instead), else false.
function missingApplicationsReason() {
  return missingReason('the Linux test applications are installed', process.platform === 'linux' ? missingApplications() : null);
}

const started = new Set();

// The applications run as they would on a desktop: without the sanitizer
// runtime that the sanitizer run preloads into node.
function applicationEnvironment() {
  const env = { ...process.env };
  for (const name of ['LD_PRELOAD', 'ASAN_OPTIONS', 'UBSAN_OPTIONS']) delete env[name];
  return env;
}

// Starts a program; returns the child (stdin open, for the fixture's
// commands). `group`: in a process group of its own, which stopApp ends
// whole (a browser's helpers outlive its main process otherwise).
function startApp(command, args, { group = false } = {}) {
  const child = spawn(command, args, { stdio: ['pipe', 'ignore', 'ignore'], env: applicationEnvironment(), detached: group });
  child.group = group;
  child.on('error', () => {});
  started.add(child);
  child.on('exit', () => started.delete(child));
  return child;
}

// Whether any process of the group led by `pid` is left.
function groupAlive(pid) {
  try {
    process.kill(-pid, 0);
    return true;
  } catch {
    return false;
  }
}

const startFixture = (args) => startApp(PYTHON, [FIXTURE, ...args]);

async function stopApp(child) {
  if (child.group) {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // already gone
    }
    await waitForCondition(() => !groupAlive(child.pid), { timeoutMs: 20000, intervalMs: 20, what: `the end of group ${child.pid}` });
  }
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGCONT');
  child.kill('SIGKILL');
  await exited;
}

const stopAll = () => Promise.all([...started].map(stopApp));

// Polls `check` (sync or async) until it gives a truthy value, at most
// `limitMs` (applications start slowly); resolves with that value or rejects
// naming `what`.
const waitFor = (what, check, limitMs = 20000) => waitForCondition(check, { timeoutMs: limitMs, intervalMs: 50, what });

module.exports = { missingApplications, missingApplicationsReason, startApp, startFixture, stopApp, stopAll, waitFor };
