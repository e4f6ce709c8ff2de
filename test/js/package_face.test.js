'use strict';
// The package as an application requires it: its name gives the module
// itself, subpaths give Pastebay, macsim and machine descriptions, and a
// missing binary is reported with every place that was tried.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { binaryPath } = require('./helpers/env');

const root = path.join(__dirname, '..', '..');

test('the package name gives the module exports object itself; subpaths give the others', () => {
  // Inside the package its own name resolves through package.json "exports",
  // as it does for an application that installed it.
  const presence = require('quorvel-presence');
  assert.equal(presence, require('../../lib/index.js'));
  assert.equal(typeof presence.snapshot, 'function');
  assert.deepEqual(Object.keys(presence), [], 'the methods stay as the module defined them');

  const pastebay = require('quorvel-presence/pastebay');
  assert.deepEqual(Object.keys(pastebay), ['write', 'formats', 'clear', 'read', 'changeCounter']);
  assert.equal(require('quorvel-presence/lib/pastebay'), pastebay);
  assert.equal(require('quorvel-presence/lib/pastebay.js'), pastebay);

  const macsim = require('quorvel-presence/macsim');
  assert.equal(typeof macsim.reset, 'function');
  assert.equal(require('quorvel-presence/lib/macsim'), macsim);
  assert.equal(typeof require('quorvel-presence/machine').loadMachine, 'function');

  assert.throws(() => require('quorvel-presence/src/addon.cc'), { code: 'ERR_PACKAGE_PATH_NOT_EXPORTED' });
  assert.equal(require('quorvel-presence/package.json').bin.quorvel, 'bin/quorvel.js');
});

// A copy of the JavaScript files without any build beside them, so that
// only the directory QUORVEL_NATIVE_DIR names can hold the binaries.
function unbuiltCopy() {
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-unbuilt-'));
  const copy = path.join(base, 'package');
  for (const part of ['lib', 'bin', 'package.json']) {
    fs.cpSync(path.join(root, part), path.join(copy, part), { recursive: true });
  }
  const empty = path.join(base, 'empty');
  fs.mkdirSync(empty);
  return { copy, empty };
}

function run(args, env) {
  return spawnSync(process.execPath, args, { env: { ...process.env, ...env }, encoding: 'utf8' });
}

// The places the loader tries for one binary, on the simulated Mac (its
// binaries live in macsim/ of each build directory).
function triedPaths(copy, empty, file) {
  return [empty, path.join(copy, 'build', 'Release'), path.join(copy, 'build', 'Debug')].map((dir) =>
    path.join(dir, 'macsim', file),
  );
}

test('a missing binary throws an error that lists every path tried, in order', () => {
  const { copy, empty } = unbuiltCopy();
  const probe = `
    for (const entry of ['index', 'pastebay', 'macsim']) {
      try { require(${JSON.stringify(copy)} + '/lib/' + entry + '.js'); console.log(JSON.stringify({ entry, loaded: true })); }
      catch (error) { console.log(JSON.stringify({ entry, code: error.code, tried: error.tried, message: error.message })); }
    }`;
  const result = run(['-e', probe], { QUORVEL_NATIVE_DIR: empty, QUORVEL_PLATFORM: 'macsim' });
  assert.equal(result.status, 0, result.stderr);
  const reports = result.stdout.trim().split('\n').map((line) => JSON.parse(line));
  const names = { index: 'quorvel-presence.node', pastebay: 'Pastebay.node', macsim: 'macsim.node' };
  for (const report of reports) {
    const file = names[report.entry];
    const tried = triedPaths(copy, empty, file);
    assert.equal(report.code, 'QUORVEL_BINARY_MISSING', report.entry);
    assert.deepEqual(report.tried, tried);
    assert.equal(
      report.message,
      `Cannot find ${file}; tried:\n  ${tried.join('\n  ')}\nRun "npm install" (or "npm run build") to build it.`,
    );
  }
  assert.equal(reports.length, 3);

  // The same copy loads once QUORVEL_NATIVE_DIR names a build.
  const buildDir = path.dirname(path.dirname(binaryPath('quorvel-presence.node')));
  const loaded = run(['-e', `console.log(typeof require(${JSON.stringify(copy)} + '/lib/index.js').snapshot)`], {
    QUORVEL_NATIVE_DIR: buildDir,
    QUORVEL_PLATFORM: 'macsim',
  });
  assert.equal(loaded.status, 0, loaded.stderr);
  assert.equal(loaded.stdout, 'function\n');
});

test('the command-line tool reports a missing binary and exits 1', () => {
  const { copy, empty } = unbuiltCopy();
  const cases = [
    { args: ['snapshot'], file: 'quorvel-presence.node' },
    { args: ['clipboard'], file: 'Pastebay.node' },
    { args: ['lock'], file: 'duskgate' },
    { args: ['apps', '--machine', path.join(root, 'examples', 'machines', 'meeting.json')], file: 'macsim.node' },
  ];
  for (const { args, file } of cases) {
    const result = run([path.join(copy, 'bin', 'quorvel.js'), ...args], {
      QUORVEL_NATIVE_DIR: empty,
      QUORVEL_PLATFORM: 'macsim',
    });
    assert.equal(result.status, 1, args.join(' '));
    assert.equal(result.stdout, '');
    assert.equal(
      result.stderr,
      `quorvel: Cannot find ${file}; tried:\n  ${triedPaths(copy, empty, file).join('\n  ')}\n` +
        'Run "npm install" (or "npm run build") to build it.\n',
    );
  }
});
