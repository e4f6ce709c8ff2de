'use strict';
// The Apple side of the platform seam, checked off a Mac as far as this
// machine allows, with clang and blocks, against stand-ins of the SDK
// headers (test/apple/sdk: macsim's C declarations where it has them,
// otherwise declared from Apple's documentation). On a Mac the Apple build
// compiles all of it against the SDK itself, so these checks skip there.
//   1. The block adaptors (mac/apple/*_blocks.cc) are built with fakes of the
//      block-taking calls, under AddressSanitizer, and their GoogleTest suite
//      shows the copy, release and identity rules
//      (test/apple/block_adaptors_test.cc).
//   2. The platform-facing C++ sources compile in the Apple configuration:
//      SDK stand-ins, the Apple C++ forms, blocks on, warnings as errors.
//   3. The Objective-C++ message files compile (syntax and types).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { hasCommand, needs, toolEnv } = require('./helpers/missing_tool');

const root = path.join(__dirname, '..', '..');
const appleIncludes = ['-I', 'platform/include', '-I', 'mac/apple/include', '-I', 'test/apple/sdk', '-I', 'macsim/include'];
const strict = ['-Wall', '-Wextra', '-Werror'];

function clangOrSkip(t, { blocksRuntime = false } = {}) {
  if (process.platform === 'darwin') {
    t.skip('on a Mac the Apple build compiles these against the SDK itself');
    return false;
  }
  if (!needs(t, hasCommand('clang++'), 'clang++ (Debian package clang)')) return false;
  if (blocksRuntime && !needs(t, fs.existsSync('/usr/include/Block.h'), 'the BlocksRuntime (Debian package libblocksruntime-dev)')) {
    return false;
  }
  return true;
}

function clang(args) {
  return spawnSync('clang++', args, { cwd: root, encoding: 'utf8', env: toolEnv() });
}

function filesIn(dir, pattern) {
  return fs
    .readdirSync(path.join(root, dir))
    .filter((file) => pattern.test(file))
    .map((file) => `${dir}/${file}`);
}

test('the block adaptors build with clang and blocks, and keep their copy, release and identity rules', (t) => {
  if (!clangOrSkip(t, { blocksRuntime: true })) return;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'block-adaptors-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const binary = path.join(dir, 'block_adaptors_test');
  const build = clang([
    '-std=c++17', '-fblocks', ...strict,
    '-fsanitize=address,undefined', '-fno-sanitize-recover=undefined', '-fno-omit-frame-pointer', '-g',
    ...appleIncludes,
    ...filesIn('mac/apple', /_blocks\.cc$/), 'test/apple/block_adaptors_test.cc',
    '-lgtest', '-lgtest_main', '-lBlocksRuntime', '-pthread',
    '-o', binary,
  ]);
  assert.equal(build.status, 0, `build failed:\n${build.stderr}`);
  const run = spawnSync(binary, [], { encoding: 'utf8', env: toolEnv({ ASAN_OPTIONS: 'detect_leaks=1' }) });
  assert.equal(run.status, 0, `${run.stdout}\n${run.stderr}`);
  assert.match(run.stdout, /\[  PASSED  \] \d+ tests?\./);
  assert.doesNotMatch(run.stdout, /FAILED|DISABLED/);
});

test('the platform-facing C++ sources compile in the Apple configuration', (t) => {
  if (!clangOrSkip(t)) return;
  const napi = [
    '-DNAPI_VERSION=8', '-DNAPI_DISABLE_CPP_EXCEPTIONS',
    '-I', require('node-addon-api').include_dir, '-I', path.join(root, 'node_modules', 'node-api-headers', 'include'),
  ];
  const sources = [
    ...filesIn('mac', /_mac\.cc$/), ...filesIn('mac/audio', /_mac\.cc$/), ...filesIn('mac/pasteboard', /_mac\.cc$/),
    'mac/duskgate/main.cc',
  ];
  assert.ok(sources.length >= 8, sources.join(' '));
  for (const source of sources) {
    const result = clang([
      '-std=c++17', '-fblocks', '-fno-exceptions', ...strict, '-fsyntax-only',
      '-DQUORVEL_APPLE_SDK=1', ...appleIncludes, '-I', 'src', '-I', 'src/pastebay', '-I', 'mac', '-I', 'mac/audio', ...napi, source,
    ]);
    assert.equal(result.status, 0, `${source}:\n${result.stderr}`);
  }
});

test('the Objective-C++ message files compile', (t) => {
  if (!clangOrSkip(t)) return;
  const sources = filesIn('mac/apple', /\.mm$/);
  assert.deepEqual(sources.map((file) => path.basename(file)).sort(), [
    'foundation_messages.mm', 'pasteboard_messages.mm', 'workspace_messages.mm',
  ]);
  for (const source of sources) {
    const result = clang([
      '-x', 'objective-c++', '-std=c++17', '-fsyntax-only', '-fobjc-runtime=macosx-10.15',
      '-fobjc-exceptions', '-fexceptions', '-fno-objc-arc', ...strict, ...appleIncludes, source,
    ]);
    assert.equal(result.status, 0, `${source}:\n${result.stderr}`);
  }
});
