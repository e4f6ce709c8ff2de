'use strict';
// duskgate: no arguments read, nothing printed, the lock call's status as exit status.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { binaryPath } = require('./helpers/env');
const { withEnvironment } = require('./helpers/environment');

const duskgate = binaryPath('duskgate');

function runDuskgate(args, status) {
  const log = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'duskgate-')), 'locks.log');
  const env = { ...process.env, MACSIM_LOCK_SCREEN_LOG: log };
  if (status === undefined) delete env.MACSIM_LOCK_SCREEN_STATUS;
  else env.MACSIM_LOCK_SCREEN_STATUS = String(status);
  const result = spawnSync(duskgate, args, { env, encoding: 'utf8' });
  const locks = fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) : [];
  return { ...result, locks };
}

test('the exit status is the lock call result, with or without arguments; 0 only for success', () => {
  const cases = [
    { args: [], status: undefined, exit: 0 },
    { args: [], status: 0, exit: 0 },
    { args: [], status: 5, exit: 5 },
    { args: ['--help', '-v', 'anything'], status: 5, exit: 5 },
    { args: ['--status', '0'], status: 7, exit: 7 },
    { args: [], status: 1, exit: 1 },
    { args: [], status: 255, exit: 255 },
    { args: [], status: 256 + 3, exit: 3 }, // the parent sees the low eight bits
    { args: [], status: -1, exit: 255 },
    // A failure whose low eight bits are zero would read as success: it exits 1, never 0.
    { args: [], status: 256, exit: 1 },
    { args: [], status: 512, exit: 1 },
    { args: [], status: -256, exit: 1 },
    { args: [], status: -512, exit: 1 },
    { args: [], status: 65536, exit: 1 },
  ];
  for (const { args, status, exit } of cases) {
    const result = runDuskgate(args, status);
    const label = JSON.stringify({ args, status });
    assert.equal(result.error, undefined, label);
    assert.equal(result.status, exit, label);
    assert.equal(result.stdout, '', label);
    assert.equal(result.stderr, '', label);
    assert.equal(result.locks.length, 1, label);
  }
});

test('the entitlements file is a property list with exactly the two entitlements set to true', () => {
  const file = path.join(__dirname, '..', '..', 'mac', 'duskgate', 'duskgate.entitlements');
  const script = 'import json, plistlib, sys\nprint(json.dumps(plistlib.load(open(sys.argv[1], "rb"))))';
  const result = spawnSync('python3', ['-c', script, file], { encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
  assert.deepEqual(JSON.parse(result.stdout), {
    'com.apple.security.cs.allow-jit': true,
    'com.apple.security.inherit': true,
  });
});

test('without the login framework or its lock: exit 2 and one line saying so, nothing locked', async () => {
  for (const [mode, line] of [
    ['absent', 'duskgate: the login framework is not there, so the screen cannot be locked\n'],
    ['without-lock', 'duskgate: the login framework has no SACLockScreenImmediate, so the screen cannot be locked\n'],
  ]) {
    await withEnvironment({ MACSIM_LOGIN_FRAMEWORK: mode }, () => {
      const result = runDuskgate([], 0);
      assert.equal(result.status, 2, mode);
      assert.equal(result.stdout, '', mode);
      assert.equal(result.stderr, line, mode);
      assert.deepEqual(result.locks, [], mode);
    });
  }
});

test('lockScreen resolves once locked, and otherwise rejects saying what was tried and what it answered', async () => {
  const { lockScreen } = require('../../lib/duskgate.js');
  await withEnvironment({ MACSIM_LOCK_SCREEN_STATUS: '0' }, () => lockScreen());
  await withEnvironment({ MACSIM_LOCK_SCREEN_STATUS: '5' }, () =>
    assert.rejects(lockScreen(), {
      code: 'QUORVEL_LOCK_FAILED',
      status: 5,
      attempts: ['SACLockScreenImmediate: refused with status 5'],
      message: 'the screen was not locked (duskgate exited with status 5): SACLockScreenImmediate: refused with status 5',
    }));
  await withEnvironment({ MACSIM_LOGIN_FRAMEWORK: 'absent' }, () =>
    assert.rejects(lockScreen(), { status: 2, attempts: ['login framework: not there'] }));
});
