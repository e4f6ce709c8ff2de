'use strict';
// The package as an application gets it: packed with `npm pack`, installed
// into a fresh project whose PATH has neither a compiler nor cmake, then
// required, imported, run and type-checked there; installed with install
// scripts disabled and run on a machine without the desktop libraries; and
// every binary it ships checked for what it needs of the system it lands on.
// Needs the npm registry for the application's own dependencies.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { hasCommand, needs, toolEnv } = require('./helpers/missing_tool');
const { readmeBlocks, isEsModule } = require('./helpers/readme');

const root = path.join(__dirname, '..', '..');
const fixture = path.join(__dirname, '..', 'consumer');
const npmCli = path.join(path.dirname(fs.realpathSync(whichNpm())), 'npm-cli.js');
const tsc = path.join(path.dirname(require.resolve('typescript/package.json')), require('typescript/package.json').bin.tsc);
const attw = path.join(root, 'node_modules', '@arethetypeswrong', 'cli', 'dist', 'index.js');
const LIMIT_MS = 5 * 60 * 1000;

function whichNpm() {
  const found = (process.env.PATH || '').split(path.delimiter).map((dir) => path.join(dir, 'npm')).find((file) => fs.existsSync(file));
  assert.ok(found, 'npm is not on PATH');
  return found;
}

// The environment of an application's machine: this build's own settings
// (a sanitizer runtime, another native directory) left out.
function cleanEnv(extra = {}) {
  const env = { ...process.env, ...extra };
  for (const name of ['LD_PRELOAD', 'ASAN_OPTIONS', 'UBSAN_OPTIONS', 'QUORVEL_NATIVE_DIR']) delete env[name];
  for (const name of Object.keys(env)) if (name.startsWith('npm_')) delete env[name];
  return env;
}

function run(command, args, options) {
  const result = spawnSync(command, args, { encoding: 'utf8', timeout: LIMIT_MS, ...options });
  if (result.error) throw result.error;
  return result;
}

// The tarball, as `npm pack` makes it (prepack puts this machine's prebuilt
// binaries in), made once for every test here.
const base = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-package-'));
test.after(() => fs.rmSync(base, { recursive: true, force: true }));
let packedOnce = null;
function pack() {
  if (packedOnce === null) {
    const packed = run(process.execPath, [npmCli, 'pack', '--pack-destination', base, '--json'], { cwd: root, env: cleanEnv() });
    assert.equal(packed.status, 0, packed.stderr);
    // The build's own output comes first; npm's report is the JSON at the end.
    const [{ filename, files }] = JSON.parse(packed.stdout.slice(packed.stdout.search(/^\[\n\s+\{/m)));
    packedOnce = { tarball: path.join(base, filename), shipped: files.map((file) => file.path) };
  }
  return packedOnce;
}

// Runs against this checkout's own build only.
function skipsOtherBuilds(t) {
  if (!process.env.QUORVEL_NATIVE_DIR) return false;
  t.skip('packs this checkout\'s own build; a run against QUORVEL_NATIVE_DIR has nothing to add');
  return true;
}

test('packed and installed into a fresh project without a compiler: every entry point works there', (t) => {
  if (skipsOtherBuilds(t)) return;
  const { tarball, shipped } = pack();
  // This machine's binaries at the top, the simulated Mac's in macsim/.
  const binaries = ['quorvel-presence.node', 'Pastebay.node', 'duskgate'].concat(
    ['quorvel-presence.node', 'Pastebay.node', 'macsim.node', 'duskgate', 'libmacsim.so'].map((file) => `macsim/${file}`),
  );
  for (const binary of binaries) {
    assert.ok(shipped.includes(`prebuilds/linux-x64/${binary}`), `the tarball carries ${binary}`);
  }
  assert.ok(!shipped.some((file) => file.startsWith('test/') || file.startsWith('build/')), 'no tests, no local build');

  // A PATH with node and a shell (npm runs scripts through one) alone: no
  // compiler, no cmake.
  const bareBin = path.join(base, 'bin');
  fs.mkdirSync(bareBin);
  fs.symlinkSync(process.execPath, path.join(bareBin, 'node'));
  fs.symlinkSync('/bin/sh', path.join(bareBin, 'sh'));
  const env = cleanEnv({ PATH: bareBin, npm_config_cache: path.join(os.homedir(), '.npm') });
  const tools = run('/bin/sh', ['-c', 'command -v cc || command -v c++ || command -v g++ || command -v cmake'], { env });
  assert.notEqual(tools.status, 0, `found ${tools.stdout}`);

  const app = path.join(base, 'app');
  fs.cpSync(fixture, app, { recursive: true });
  const installed = run(
    process.execPath,
    [npmCli, 'install', tarball, '@types/node@^20', '--no-audit', '--no-fund', '--prefer-offline', '--foreground-scripts'],
    { cwd: app, env },
  );
  assert.equal(installed.status, 0, installed.stdout + installed.stderr);
  assert.match(installed.stdout, /quorvel-presence: using the prebuilt binaries/);
  const packageDir = path.join(app, 'node_modules', 'quorvel-presence');
  assert.ok(!fs.existsSync(path.join(packageDir, 'build')), 'nothing was compiled');
  for (const tool of ['cmake-js', 'node-addon-api', 'node-api-headers']) {
    assert.ok(!fs.existsSync(path.join(app, 'node_modules', tool)), `${tool} is not installed with the package`);
  }

  // The application's checks script the simulated machine: they run on the simulated Mac.
  for (const script of ['check.cjs', 'check.mjs']) {
    const checked = run(process.execPath, [script], { cwd: app, env: { ...env, QUORVEL_PLATFORM: 'macsim' } });
    assert.equal(checked.status, 0, `${script}\n${checked.stdout}${checked.stderr}`);
  }

  // The tool, as the application's scripts would run it.
  const meeting = path.join(packageDir, 'examples', 'machines', 'meeting.json');
  const tool = run(path.join(app, 'node_modules', '.bin', 'quorvel'), ['snapshot', '--json', '--at', '1500', '--machine', meeting], {
    cwd: app,
    env,
  });
  assert.equal(tool.status, 0, tool.stderr);
  assert.deepEqual(JSON.parse(tool.stdout).map((a) => a.processId), [3131, 4242]);

  // The README's first screen, every snippet and the demo, as written, from
  // the installed package: the snippets in the module system each names, on
  // the simulated Mac (the first one loads the example machine itself).
  const quorvel = path.join(app, 'node_modules', '.bin', 'quorvel');
  const firstLook = run(quorvel, ['windows', '4242', '--machine', 'example', '--at', '1500'], { cwd: app, env });
  assert.equal(firstLook.status, 0, firstLook.stderr);
  assert.match(firstLook.stdout, /4242 +Meeting: Weekly sync +https:\/\/meet\.example\/weekly-sync/);
  assert.ok(require.resolve('quorvel-presence/examples/machines/meeting.json', { paths: [app] }));
  const demo = run(process.execPath, [path.join('node_modules', 'quorvel-presence', 'examples', 'demo.js')], { cwd: app, env });
  assert.equal(demo.status, 0, demo.stdout + demo.stderr);
  assert.match(demo.stdout, /IN A MEETING/);
  const snippets = readmeBlocks('js');
  assert.ok(snippets.length >= 8, `${snippets.length} snippets`);
  for (const { code, line } of snippets) {
    const file = path.join(app, `readme-${line}.${isEsModule(code) ? 'mjs' : 'cjs'}`);
    fs.writeFileSync(file, code);
    const ran = run(process.execPath, [file], { cwd: app, env: { ...env, QUORVEL_PLATFORM: 'macsim' }, timeout: 60000 });
    assert.equal(ran.status, 0, `README.md line ${line}:\n${ran.stdout}${ran.stderr}`);
    // The first screen prints what its comment says.
    if (line === snippets[0].line) {
      const said = /\/\/ (com\.example\.confero \[.*\])$/m.exec(code)?.[1];
      assert.equal(ran.stdout.trim(), said, 'the first snippet prints what its comment says');
    }
  }
  const tsconfigFile = path.join(app, 'tsconfig.json');
  const tsconfig = JSON.parse(fs.readFileSync(tsconfigFile, 'utf8'));
  for (const { code, line } of readmeBlocks('ts')) {
    fs.writeFileSync(path.join(app, `readme-${line}.cts`), code);
    tsconfig.files.push(`readme-${line}.cts`);
  }
  fs.writeFileSync(tsconfigFile, JSON.stringify(tsconfig));

  // The application's TypeScript (the README's TypeScript block included),
  // against the installed declarations.
  const compiled = run(process.execPath, [tsc, '-p', app, '--pretty', 'false'], { cwd: app, env });
  assert.equal(compiled.stdout + compiled.stderr, '');
  assert.equal(compiled.status, 0);

  // The declarations as every resolution mode sees them.
  const checkedTypes = run(process.execPath, [attw, tarball, '--format', 'ascii'], { cwd: root, env: cleanEnv() });
  assert.equal(checkedTypes.status, 0, checkedTypes.stdout + checkedTypes.stderr);
  assert.match(checkedTypes.stdout, /No problems found/);
});

// What a binary asks of the system that loads it, from readelf.
function elfNeeds(file) {
  const read = (args) => {
    const result = run('readelf', ['-W', ...args, file], { env: toolEnv() });
    assert.equal(result.status, 0, `readelf ${args.join(' ')} ${file}: ${result.stderr}`);
    return result.stdout;
  };
  const dynamic = read(['-d']);
  const entries = (tag) => [...dynamic.matchAll(new RegExp(`\\(${tag}\\)\\s+[^\\[]*\\[([^\\]]*)\\]`, 'g'))].map((m) => m[1]);
  return {
    needed: entries('NEEDED'),
    runpath: entries('RUNPATH'),
    rpath: entries('RPATH'),
    versions: [...read(['-V']).matchAll(/Name: ((?:GLIBC|GLIBCXX|CXXABI|GCC)_[0-9.]+)/g)].map((m) => m[1]),
    symbolTable: /\]\s+\.symtab\s/.test(read(['-S'])),
    // The dynamic symbols it defines for others (not those it takes from them).
    exported: [...read(['--dyn-syms']).matchAll(/^\s*\d+:\s+\S+\s+\d+\s+(?:FUNC|OBJECT|IFUNC|TLS)\s+(?:GLOBAL|WEAK|UNIQUE)\s+DEFAULT\s+(?!UND)\S+\s+(\S+)$/gm)]
      .map((m) => m[1].replace(/@.*$/, '')),
  };
}

// "GLIBC_2.28" as [2, 28], to compare.
const versionOf = (name) => name.replace(/^[A-Z]+_/, '').split('.').map(Number);
const newerThan = (a, b) => {
  for (let i = 0; i < Math.max(a.length, b.length); i += 1) {
    if ((a[i] ?? 0) !== (b[i] ?? 0)) return (a[i] ?? 0) > (b[i] ?? 0);
  }
  return false;
};

// What every Linux system with glibc has; a binary needs nothing else but
// what is beside it, except the real platform's modules.
const SYSTEM_LIBRARIES = new Set(['libc.so.6', 'libm.so.6', 'libpthread.so.0', 'libdl.so.2', 'libgcc_s.so.1', 'ld-linux-x86-64.so.2', 'ld-linux-aarch64.so.1']);
// The desktop libraries. The real modules that link them have twins in
// unavailable/ (lib/native.js loads those when one is missing); duskgate
// loads D-Bus when it runs and links none.
const DESKTOP_LIBRARY = /^lib(pulse|xcb[a-z-]*|atspi|dbus-1|glib-2\.0|gobject-2\.0|gio-2\.0)\.so\.\d+$/;

test('every binary the package ships loads on glibc 2.28 with any C++ runtime, finds only what is beside it, is stripped, and a module exports only its entry points', (t) => {
  if (skipsOtherBuilds(t)) return;
  if (!needs(t, process.platform === 'linux' && hasCommand('readelf') && hasCommand('tar'), 'Linux with readelf and tar (binutils)')) return;
  const { tarball, shipped } = pack();
  const unpacked = path.join(base, 'unpacked');
  fs.mkdirSync(unpacked, { recursive: true });
  assert.equal(run('tar', ['-xzf', tarball, '-C', unpacked], { env: toolEnv() }).status, 0);
  const prebuilds = `prebuilds/${process.platform}-${process.arch}/`;
  const binaries = shipped.filter((file) => file.startsWith(prebuilds) && /(\.node|\.so|\/duskgate)$/.test(file));
  assert.ok(binaries.length >= 10, `the binaries shipped: ${binaries.join(', ')}`);
  for (const binary of binaries) {
    const inPackage = binary.slice(prebuilds.length);
    const { needed, runpath, rpath, versions, symbolTable, exported } = elfNeeds(path.join(unpacked, 'package', binary));
    if (inPackage.endsWith('.node')) {
      assert.deepEqual(exported.sort(), ['napi_register_module_v1', 'node_api_module_get_api_version_v1'], `${inPackage} exports only its entry points`);
    }
    const tooNew = versions.filter((name) =>
      name.startsWith('GLIBC_') ? newerThan(versionOf(name), [2, 28]) : name.startsWith('GCC_') ? newerThan(versionOf(name), [7]) : true,
    );
    assert.deepEqual(tooNew, [], `${inPackage} needs no glibc after 2.28, no libstdc++ and no libgcc_s after GCC 7`);
    assert.deepEqual(rpath, [], `${inPackage} has no RPATH`);
    assert.ok(runpath.every((entry) => entry === '$ORIGIN'), `${inPackage}: RUNPATH ${runpath}`);
    assert.ok(!symbolTable, `${inPackage} is stripped`);
    const hasTwin = shipped.includes(`${prebuilds}unavailable/${inPackage}`);
    for (const library of needed) {
      const beside = library === 'libmacsim.so' && inPackage.startsWith('macsim/');
      const desktop = DESKTOP_LIBRARY.test(library) && hasTwin;
      assert.ok(SYSTEM_LIBRARIES.has(library) || beside || desktop, `${inPackage} links ${library}`);
    }
  }
  // The real platform's modules have their twins without any desktop library.
  for (const module of ['quorvel-presence.node', 'Pastebay.node']) {
    assert.ok(shipped.includes(`${prebuilds}unavailable/${module}`), `unavailable/${module} is shipped`);
  }
});

// Copies node, the libraries it needs and `app` into a fresh directory: the
// root of a slim machine, with no desktop library at all.
function slimRoot(app) {
  const slim = path.join(base, 'slim');
  fs.mkdirSync(path.join(slim, 'tmp'), { recursive: true });
  fs.copyFileSync(fs.realpathSync(process.execPath), path.join(slim, 'node'));
  const ldd = run('ldd', [process.execPath], { env: toolEnv() });
  assert.equal(ldd.status, 0, ldd.stderr);
  for (const library of ldd.stdout.match(/\/\S+/g)) {
    fs.mkdirSync(path.join(slim, path.dirname(library)), { recursive: true });
    fs.copyFileSync(library, path.join(slim, library));
  }
  fs.cpSync(app, path.join(slim, 'app'), { recursive: true });
  return slim;
}

test('installed with install scripts disabled, then run on a machine without the desktop libraries: it loads and answers "not supported"', (t) => {
  if (skipsOtherBuilds(t)) return;
  const { tarball } = pack();
  const app = path.join(base, 'app-without-scripts');
  fs.cpSync(fixture, app, { recursive: true });
  const env = cleanEnv({ npm_config_cache: path.join(os.homedir(), '.npm') });
  const installed = run(process.execPath, [npmCli, 'install', tarball, '--ignore-scripts', '--no-audit', '--no-fund', '--prefer-offline'], {
    cwd: app,
    env,
  });
  assert.equal(installed.status, 0, installed.stdout + installed.stderr);
  const checked = run(process.execPath, ['check.cjs'], { cwd: app, env: { ...env, QUORVEL_PLATFORM: 'macsim' } });
  assert.equal(checked.status, 0, `check.cjs\n${checked.stdout}${checked.stderr}`);

  if (!needs(t, process.platform === 'linux', 'Linux (the real platform\'s desktop libraries)')) return;
  const isRoot = process.getuid() === 0;
  if (!needs(t, isRoot ? hasCommand('chroot', ['--version']) : hasCommand('unshare', ['-r', 'true']), 'chroot as root, or unshare -r')) return;
  const slim = slimRoot(app);
  const probe = `
    const warnings = [];
    process.on('warning', (warning) => warnings.push({ code: warning.code, message: warning.message }));
    const presence = require('quorvel-presence');
    const pastebay = require('quorvel-presence/pastebay');
    const answers = {
      isSupported: presence.isSupported(),
      snapshot: presence.snapshot(),
      started: presence.start(() => {}),
      apps: presence.getRunningApps(),
    };
    try { pastebay.formats(); answers.pastebay = 'answered'; } catch (error) { answers.pastebay = error.message; }
    presence.getWindows([1]).then(async (windows) => {
      answers.windows = windows;
      const states = await require('quorvel-presence/availability').getAvailability();
      answers.availability = Object.fromEntries(Object.entries(states).map(([name, state]) => [name, state.code]));
      setImmediate(() => console.log(JSON.stringify({ answers, warnings })));
    });`;
  const command = isRoot ? ['chroot', slim] : ['unshare', '-r', 'chroot', slim];
  const result = run(command[0], [...command.slice(1), '/node', '-e', probe], {
    cwd: '/',
    // PATH finds chroot here; inside, node is named by its path.
    env: { PATH: process.env.PATH, HOME: '/tmp', NODE_PATH: '/app/node_modules' },
  });
  assert.equal(result.status, 0, result.stderr);
  const { answers, warnings } = JSON.parse(result.stdout.trim().split('\n').pop());
  assert.deepEqual(answers, {
    isSupported: false,
    snapshot: [],
    started: false,
    apps: [],
    pastebay: 'Pastebay is not available on this platform yet',
    windows: null,
    // Why, for each: the library, and duskgate is there.
    availability: {
      audioActivity: 'library-missing',
      runningApps: 'library-missing',
      windows: 'library-missing',
      trees: 'library-missing',
      pasteboard: 'library-missing',
      screenLock: null,
    },
  });
  // Each module says once which library it lacks.
  assert.equal(warnings.length, 2, JSON.stringify(warnings));
  for (const warning of warnings) {
    assert.equal(warning.code, 'QUORVEL_LIBRARY_MISSING');
    const library = /^(\S+) is not installed/.exec(warning.message)?.[1];
    assert.match(library ?? '', DESKTOP_LIBRARY, warning.message);
  }
  // duskgate there: its own status and one line, not the loader's exit 127.
  const duskgate = `/app/node_modules/quorvel-presence/prebuilds/${process.platform}-${process.arch}/duskgate`;
  const locked = run(command[0], [...command.slice(1), duskgate], { cwd: '/', env: { PATH: process.env.PATH } });
  assert.equal(locked.status, 2, locked.stderr);
  assert.match(locked.stderr, /^duskgate: the D-Bus library \(libdbus-1\.so\.3, Debian's libdbus-1-3\) cannot be loaded, so no lock service was asked: .+\n$/);
});
