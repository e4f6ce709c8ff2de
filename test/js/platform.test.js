'use strict';
// Which platform a process answers for: chosen once, at the first call into
// a module (importing one chooses nothing), by QUORVEL_PLATFORM or by what the
// process loads first; a later conflicting choice is an error, in the process
// and in its workers.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');
const lib = (name) => JSON.stringify(path.join(root, 'lib', name));

// Runs `code` in a node process of its own, with QUORVEL_PLATFORM as given
// (absent when undefined); resolves with the JSON it printed last.
function inChild(code, platform) {
  const env = { ...process.env };
  delete env.QUORVEL_PLATFORM;
  if (platform !== undefined) env.QUORVEL_PLATFORM = platform;
  const result = spawnSync(process.execPath, ['-e', code], { env, encoding: 'utf8', cwd: root });
  assert.equal(result.status, 0, result.stderr);
  const lines = result.stdout.trim().split('\n');
  return JSON.parse(lines[lines.length - 1]);
}

// The build whose binaries a process loads: the one QUORVEL_NATIVE_DIR
// names (the sanitizer run's), else this checkout's.
const buildDir = process.env.QUORVEL_NATIVE_DIR
  ? path.resolve(process.env.QUORVEL_NATIVE_DIR)
  : path.join(root, 'build', 'Release');

// The place of the binary a process loads, relative to that build.
const where = (file) => `require('node:path').relative(${JSON.stringify(buildDir)},
  require(${lib('native.js')}).binaryPath(${JSON.stringify(file)}))`;

const real = (file) => file;
const simulated = (file) => path.join('macsim', file);

test('the first load chooses: this machine by default, the simulated Mac when asked or implied', () => {
  const cases = [
    { label: 'nothing chosen', platform: undefined, first: null, expected: real },
    { label: 'QUORVEL_PLATFORM=macsim', platform: 'macsim', first: null, expected: simulated },
    { label: `QUORVEL_PLATFORM=${process.platform}`, platform: process.platform, first: null, expected: real },
    { label: 'the scripting API loaded first', platform: undefined, first: 'macsim.js', expected: simulated },
    { label: 'the description loader loaded first', platform: undefined, first: 'machine.js', expected: simulated },
  ];
  for (const { label, platform, first, expected } of cases) {
    const code = `
      ${first ? `require(${lib(first)});` : ''}
      require(${lib('index.js')});
      require(${lib('pastebay.js')});
      console.log(JSON.stringify({
        presence: ${where('quorvel-presence.node')},
        pastebay: ${where('Pastebay.node')},
        duskgate: ${where('duskgate')},
      }));`;
    assert.deepEqual(
      inChild(code, platform),
      { presence: expected('quorvel-presence.node'), pastebay: expected('Pastebay.node'), duskgate: expected('duskgate') },
      label,
    );
  }
});

test('a conflicting later choice throws a clear error and loads nothing of the other platform', () => {
  const attempt = (body) => `
    let outcome;
    try { ${body}; outcome = { loaded: true }; }
    catch (error) { outcome = { code: error.code, message: error.message }; }
    console.log(JSON.stringify(outcome));`;
  const cases = [
    {
      label: 'the module first, then the scripting API',
      platform: undefined,
      code: attempt(`require(${lib('index.js')}).isSupported(); require(${lib('macsim.js')})`),
      message: new RegExp(
        `^quorvel-presence/macsim needs the simulated Mac, but this process already answers for ${process.platform} ` +
          `\\(chosen by the first load of a module\\); set QUORVEL_PLATFORM=macsim, or load quorvel-presence/macsim before any module$`,
      ),
    },
    {
      label: 'Pastebay first, then the description loader',
      platform: undefined,
      code: attempt(`require(${lib('pastebay.js')}).changeCounter(); require(${lib('machine.js')})`),
      message: /^quorvel-presence\/machine needs the simulated Mac, but this process already answers for/,
    },
    {
      label: 'this machine named explicitly, then the scripting API',
      platform: process.platform,
      code: attempt(`require(${lib('macsim.js')})`),
      message: new RegExp(
        `^quorvel-presence/macsim needs the simulated Mac, but QUORVEL_PLATFORM=${process.platform} chose ${process.platform}$`,
      ),
    },
  ];
  for (const { label, platform, code, message } of cases) {
    const outcome = inChild(code, platform);
    assert.equal(outcome.code, 'QUORVEL_PLATFORM_CONFLICT', label);
    assert.match(outcome.message, message, label);
  }
});

test('importing a module chooses nothing: the first call does, so import order never conflicts', () => {
  const probe = (imports, call) => `
    ${imports}
    let outcome;
    try { ${call}; outcome = { platform: process.env.QUORVEL_PLATFORM ?? null }; }
    catch (error) { outcome = { code: error.code, message: error.message }; }
    console.log(JSON.stringify(outcome));`;
  const esm = (code, platform) => {
    const env = { ...process.env };
    delete env.QUORVEL_PLATFORM;
    if (platform !== undefined) env.QUORVEL_PLATFORM = platform;
    const result = spawnSync(process.execPath, ['--input-type=module', '-e', code], { env, encoding: 'utf8', cwd: root });
    assert.equal(result.status, 0, result.stderr);
    return JSON.parse(result.stdout.trim().split('\n').pop());
  };
  // The order an import sorter gives: the module before the description loader.
  const sorted = esm(
    probe(
      `import presence from 'quorvel-presence';
       import { snapshot } from 'quorvel-presence';
       import pastebay from 'quorvel-presence/pastebay';
       import { loadMachine } from 'quorvel-presence/machine';`,
      `loadMachine(${JSON.stringify(path.join(root, 'examples', 'machines', 'meeting.json'))}).advanceTo(1500);
       if (!Array.isArray(snapshot()) || presence.snapshot().length !== snapshot().length) throw new Error('no snapshot');
       pastebay.changeCounter();`,
    ),
  );
  assert.deepEqual(sorted, { platform: 'macsim' });
  // The same in CommonJS, and the methods found by destructuring.
  const required = inChild(
    probe(
      `const { snapshot } = require(${lib('index.js')});
       const { formats } = require(${lib('pastebay.js')});
       const { loadMachine } = require(${lib('machine.js')});`,
      `loadMachine(${JSON.stringify(path.join(root, 'examples', 'machines', 'meeting.json'))}); snapshot(); formats();`,
    ),
  );
  assert.deepEqual(required, { platform: 'macsim' });
  // A call made first still decides: the conflict test above.
});

test('an unknown QUORVEL_PLATFORM is an error naming the choices', () => {
  const outcome = inChild(
    `try { require(${lib('index.js')}); console.log('{}'); }
     catch (error) { console.log(JSON.stringify({ code: error.code, message: error.message })); }`,
    'windows95',
  );
  assert.deepEqual(outcome, {
    code: 'QUORVEL_PLATFORM_UNKNOWN',
    message: `QUORVEL_PLATFORM=windows95 is not a platform; use "macsim" for the simulated Mac, "${process.platform}" or nothing for this machine`,
  });
});

test('workers and child processes follow the simulated Mac once it is chosen', () => {
  const report = `console.log(${where('quorvel-presence.node')})`;
  const workerCode = `
    const { parentPort } = require('node:worker_threads');
    require(${lib('index.js')});
    parentPort.postMessage(${where('quorvel-presence.node')});`;
  const outcome = inChild(`
    const { Worker } = require('node:worker_threads');
    const { spawnSync } = require('node:child_process');
    require(${lib('macsim.js')});
    const worker = new Worker(${JSON.stringify(workerCode)}, { eval: true });
    worker.once('message', (workerPath) => {
      const child = spawnSync(process.execPath, ['-e', ${JSON.stringify(report)}], { encoding: 'utf8' });
      console.log(JSON.stringify({ env: process.env.QUORVEL_PLATFORM, workerPath, childPath: child.stdout.trim() }));
    });`);
  assert.deepEqual(outcome, {
    env: 'macsim',
    workerPath: simulated('quorvel-presence.node'),
    childPath: simulated('quorvel-presence.node'),
  });
});

test('a worker cannot take the simulated Mac once its process answers for this machine', () => {
  const outcome = inChild(`
    const { Worker } = require('node:worker_threads');
    require(${lib('index.js')}).isSupported();
    const worker = new Worker(${JSON.stringify(`
      const { parentPort } = require('node:worker_threads');
      try { require(${lib('macsim.js')}); parentPort.postMessage({ loaded: true }); }
      catch (error) { parentPort.postMessage({ code: error.code }); }`)}, { eval: true });
    worker.once('message', (message) => console.log(JSON.stringify(message)));`);
  assert.deepEqual(outcome, { code: 'QUORVEL_PLATFORM_CONFLICT' });
});

test('the tool: --machine chooses the simulated Mac, without it this machine answers', () => {
  const bin = path.join(root, 'bin', 'quorvel.js');
  const machine = path.join(root, 'examples', 'machines', 'meeting.json');
  const tool = (args, platform) => {
    const env = { ...process.env };
    delete env.QUORVEL_PLATFORM;
    if (platform !== undefined) env.QUORVEL_PLATFORM = platform;
    return spawnSync(process.execPath, [bin, ...args], { env, encoding: 'utf8' });
  };

  const simulated = tool(['apps', '--json', '--machine', machine]);
  assert.equal(simulated.status, 0, simulated.stderr);
  assert.ok(JSON.parse(simulated.stdout).some((app) => app.processName === 'com.example.confero'));

  const here = tool(['permissions', 'systemAudio', '--json']);
  assert.equal(here.status, 0, here.stderr);
  if (process.platform === 'linux') {
    assert.deepEqual(JSON.parse(here.stdout), { kind: 'systemAudio', status: 'not-required' });
  }

  const conflict = tool(['apps', '--machine', machine], process.platform);
  assert.equal(conflict.status, 1);
  assert.equal(
    conflict.stderr,
    `quorvel: --machine needs the simulated Mac, but QUORVEL_PLATFORM=${process.platform} chose ${process.platform}\n`,
  );
});
