'use strict';
// The package as an application gets it: packed with `npm pack`, installed
// into a fresh project whose PATH has neither a compiler nor cmake, then
// required, imported, run and type-checked there. Needs the npm registry for
// the application's own dependencies.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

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

test('packed and installed into a fresh project without a compiler: every entry point works there', (t) => {
  if (process.env.QUORVEL_NATIVE_DIR) {
    t.skip('packs this checkout\'s own build; a run against QUORVEL_NATIVE_DIR has nothing to add');
    return;
  }
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-package-'));
  t.after(() => fs.rmSync(base, { recursive: true, force: true }));

  // The tarball, as `npm pack` makes it (prepack puts this machine's prebuilt binaries in).
  const packed = run(process.execPath, [npmCli, 'pack', '--pack-destination', base, '--json'], { cwd: root, env: cleanEnv() });
  assert.equal(packed.status, 0, packed.stderr);
  // The build's own output comes first; npm's report is the JSON at the end.
  const [{ filename, files }] = JSON.parse(packed.stdout.slice(packed.stdout.search(/^\[\n\s+\{/m)));
  const tarball = path.join(base, filename);
  const shipped = files.map((file) => file.path);
  for (const binary of ['quorvel-presence.node', 'Pastebay.node', 'macsim.node', 'duskgate', 'libmacsim.so']) {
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

  for (const script of ['check.cjs', 'check.mjs']) {
    const checked = run(process.execPath, [script], { cwd: app, env });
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

  // The application's TypeScript, against the installed declarations.
  const compiled = run(process.execPath, [tsc, '-p', app, '--pretty', 'false'], { cwd: app, env });
  assert.equal(compiled.stdout + compiled.stderr, '');
  assert.equal(compiled.status, 0);

  // The declarations as every resolution mode sees them.
  const checkedTypes = run(process.execPath, [attw, tarball, '--format', 'ascii'], { cwd: root, env: cleanEnv() });
  assert.equal(checkedTypes.status, 0, checkedTypes.stdout + checkedTypes.stderr);
  assert.match(checkedTypes.stdout, /No problems found/);
});
