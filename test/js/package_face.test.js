'use strict';
// The package as an application requires or imports it: its name gives the
// module itself, subpaths give the others, binaries are looked up in a fixed
// order, and a missing binary is reported with every place that was tried.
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

  const macsim = require('quorvel-presence/macsim');
  assert.equal(typeof macsim.reset, 'function');
  assert.equal(typeof require('quorvel-presence/machine').loadMachine, 'function');
  assert.equal(require('quorvel-presence/duskgate').duskgatePath(), binaryPath('duskgate'));
  assert.equal(typeof require('quorvel-presence/shared-stream').subscribe, 'function');
  assert.equal(require('quorvel-presence/meeting-detector'), require('../../examples/meeting-detector.js'));

  // Only the documented entry points: the tool's and the loader's insides stay private.
  for (const hidden of ['src/addon.cc', 'lib/pastebay', 'lib/native.js', 'lib/cli/main.js', 'bin/quorvel.js', 'examples/demo.js']) {
    assert.throws(() => require(`quorvel-presence/${hidden}`), { code: 'ERR_PACKAGE_PATH_NOT_EXPORTED' }, hidden);
  }
  assert.equal(require('quorvel-presence/package.json').bin.quorvel, 'bin/quorvel.js');
});

// Every entry point, each with its declarations for require and for import.
const ENTRY_POINTS = ['.', './pastebay', './macsim', './machine', './duskgate', './shared-stream', './availability', './meeting-detector'];

test('the exports map holds the documented entry points, each with its files and declarations', () => {
  const { exports } = require('../../package.json');
  // The example machines too, so that an installed package's first screen runs.
  assert.deepEqual(Object.keys(exports), [...ENTRY_POINTS, './examples/machines/*.json', './package.json']);
  for (const entry of ENTRY_POINTS) {
    for (const condition of ['import', 'require']) {
      const { types, default: file } = exports[entry][condition];
      assert.ok(fs.existsSync(path.join(root, types)), `${entry} ${condition}: ${types}`);
      assert.ok(fs.existsSync(path.join(root, file)), `${entry} ${condition}: ${file}`);
      assert.match(types, condition === 'import' ? /\.d\.mts$/ : /\.d\.ts$/);
    }
  }
});

test('import gives the same exports object as the default, and each of its properties by name', () => {
  const probe = `
    import { createRequire } from 'node:module';
    const require = createRequire(${JSON.stringify(path.join(root, 'package.json'))});
    const report = {};
    for (const entry of ${JSON.stringify(ENTRY_POINTS)}) {
      const specifier = 'quorvel-presence' + entry.slice(1);
      const loaded = await import(specifier);
      const required = require(specifier);
      const names = Object.keys(loaded).filter((name) => name !== 'default').sort();
      report[entry] = {
        sameDefault: loaded.default === required,
        names,
        expected: Object.getOwnPropertyNames(required).sort(),
        sameValues: names.every((name) => loaded[name] === required[name]),
      };
    }
    const { snapshot, start, stop } = await import('quorvel-presence');
    report.call = Array.isArray(snapshot()) && start(() => {}) === true && stop() === undefined;
    console.log(JSON.stringify(report));`;
  const result = spawnSync(process.execPath, ['--input-type=module', '-e', probe], { cwd: root, encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
  const report = JSON.parse(result.stdout);
  for (const entry of ENTRY_POINTS) {
    const { sameDefault, names, expected, sameValues } = report[entry];
    assert.ok(sameDefault, entry);
    assert.deepEqual(names, expected, entry);
    assert.ok(sameValues, entry);
  }
  assert.equal(report.call, true);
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
  return [
    empty,
    path.join(copy, 'prebuilds', `${process.platform}-${process.arch}`),
    path.join(copy, 'build', 'Release'),
    path.join(copy, 'build', 'Debug'),
  ].map((dir) => path.join(dir, 'macsim', file));
}

test('a missing binary throws an error that lists every path tried, in order', () => {
  const { copy, empty } = unbuiltCopy();
  const probe = `
    for (const entry of ['index', 'pastebay', 'macsim']) {
      // The modules' binaries are loaded at their first call, the scripting API's at its require.
      const first = { index: (m) => m.isSupported(), pastebay: (m) => m.changeCounter(), macsim: () => {} };
      try { first[entry](require(${JSON.stringify(copy)} + '/lib/' + entry + '.js')); console.log(JSON.stringify({ entry, loaded: true })); }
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
      `Cannot find ${file}; tried:\n  ${tried.join('\n  ')}\nRun "npm install" (or "npm run compile") to build it.`,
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
        'Run "npm install" (or "npm run compile") to build it.\n',
    );
  }
});

// Where binaryPath finds a file in a copy of the package laid out as given:
// each place holds a file of that name, so the answer shows which won.
function foundIn(layout, { env = {}, at = '' } = {}) {
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-lookup-'));
  const copy = path.join(base, at, 'package');
  fs.cpSync(path.join(root, 'lib'), path.join(copy, 'lib'), { recursive: true });
  const places = {
    prebuilds: path.join('prebuilds', `${process.platform}-${process.arch}`),
    release: path.join('build', 'Release'),
    debug: path.join('build', 'Debug'),
  };
  for (const place of layout) {
    if (place === 'git') fs.mkdirSync(path.join(copy, '.git'));
    else if (place === 'unpacked') fs.mkdirSync(path.join(base, `${at}.unpacked`, 'package', places.prebuilds), { recursive: true });
    else fs.mkdirSync(path.join(copy, places[place]), { recursive: true });
  }
  for (const dir of [copy, path.join(base, `${at}.unpacked`, 'package')]) {
    for (const place of Object.values(places)) {
      if (fs.existsSync(path.join(dir, place))) fs.writeFileSync(path.join(dir, place, 'duskgate'), '');
    }
  }
  const probe = `console.log(require(${JSON.stringify(path.join(copy, 'lib', 'native.js'))}).binaryPath('duskgate'))`;
  // Only the layout decides, whatever native directory this run was given;
  // the real platform's binaries sit at the top of each place.
  const result = run(['-e', probe], { QUORVEL_NATIVE_DIR: '', QUORVEL_PLATFORM: process.platform, ...env });
  fs.rmSync(base, { recursive: true, force: true });
  assert.equal(result.status, 0, result.stderr);
  return path.relative(base, path.dirname(result.stdout.trim()));
}

test('lookup order: prebuilt binaries first when installed, the fresh local build first in a checkout', () => {
  const prebuilt = path.join('package', 'prebuilds', `${process.platform}-${process.arch}`);
  const release = path.join('package', 'build', 'Release');
  const cases = [
    { layout: ['prebuilds', 'release'], found: prebuilt },
    { layout: ['release', 'debug'], found: release },
    { layout: ['debug'], found: path.join('package', 'build', 'Debug') },
    // A checkout tests what was just built, whatever prebuilds/ holds.
    { layout: ['git', 'prebuilds', 'release'], found: release },
    { layout: ['git', 'prebuilds'], found: prebuilt },
  ];
  for (const { layout, found } of cases) assert.equal(foundIn(layout), found, layout.join(' '));

  // QUORVEL_NATIVE_DIR wins over both.
  const elsewhere = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-elsewhere-'));
  fs.writeFileSync(path.join(elsewhere, 'duskgate'), '');
  for (const layout of [['prebuilds', 'release'], ['git', 'release']]) {
    const result = foundIn(layout, { env: { QUORVEL_NATIVE_DIR: elsewhere } });
    assert.equal(path.resolve(os.tmpdir(), 'x', result), path.resolve(elsewhere), layout.join(' '));
  }
  fs.rmSync(elsewhere, { recursive: true, force: true });

  // Packed into an Electron asar archive, binaries come from its unpacked twin.
  assert.equal(
    foundIn(['unpacked'], { at: 'app.asar' }),
    path.join('app.asar.unpacked', 'package', 'prebuilds', `${process.platform}-${process.arch}`),
  );
});

test('the module faces load no binary until called while the platform is undecided, then forward to the binary\'s own methods, all of them, in its order', () => {
  const probe = `
    const lib = (name) => require(${JSON.stringify(path.join(root, 'lib'))} + '/' + name);
    const loadedBinaries = () => Object.keys(require.cache).filter((file) => file.endsWith('.node')).map((file) => require('node:path').basename(file));
    const presence = lib('index.js');
    const pastebay = lib('pastebay.js');
    const { isSupported } = presence;
    const report = { beforeCall: loadedBinaries() };
    report.supported = typeof isSupported();
    report.afterCall = loadedBinaries();
    const { binaryPath } = lib('native.js');
    const binaries = { presence: require(binaryPath('quorvel-presence.node')), pastebay: require(binaryPath('Pastebay.node')) };
    report.names = {
      presence: [Object.getOwnPropertyNames(presence), Object.getOwnPropertyNames(binaries.presence)],
      pastebay: [Object.keys(pastebay), Object.keys(binaries.pastebay)],
    };
    // The binary's own errors, as a direct call gives them.
    const thrown = (call) => { try { call(); return null; } catch (error) { return [error.name, error.message]; } };
    report.errors = [thrown(() => presence.getWindows('1')), thrown(() => binaries.presence.getWindows('1'))];
    console.log(JSON.stringify(report));`;
  const cases = [
    // Nothing chosen yet: the first call chooses this machine and loads its binary.
    { platform: undefined, beforeCall: [], afterCall: ['quorvel-presence.node'] },
    // The platform named: nothing to choose, so the binaries load when required.
    { platform: 'macsim', beforeCall: ['quorvel-presence.node', 'Pastebay.node'], afterCall: ['quorvel-presence.node', 'Pastebay.node'] },
  ];
  for (const { platform, beforeCall, afterCall } of cases) {
    const env = { ...process.env };
    delete env.QUORVEL_PLATFORM;
    if (platform !== undefined) env.QUORVEL_PLATFORM = platform;
    const result = spawnSync(process.execPath, ['-e', probe], { cwd: root, encoding: 'utf8', env });
    assert.equal(result.status, 0, result.stderr);
    const report = JSON.parse(result.stdout);
    assert.deepEqual(report.beforeCall, beforeCall, `${platform}: loaded when required`);
    assert.equal(report.supported, 'boolean');
    assert.deepEqual(report.afterCall, afterCall, `${platform}: loaded after the first call`);
    for (const [face, [names, binaryNames]] of Object.entries(report.names)) assert.deepEqual(names, binaryNames, face);
    assert.deepEqual(report.errors[0], report.errors[1]);
    assert.deepEqual(report.errors[0], ['TypeError', 'Process id array expected']);
  }
});
