'use strict';
// The Apple side's block adaptors (apple/*_blocks.cc) are C++ built with
// blocks. Off a Mac they are built here with clang and -fblocks against the
// BlocksRuntime, with fakes of the block-taking platform calls, under
// AddressSanitizer, and their GoogleTest suite shows the copy, release and
// identity rules (test/apple/block_adaptors_test.cc).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { hasCommand, needs } = require('./helpers/missing_tool');

const root = path.join(__dirname, '..', '..');
const sources = [
  'apple/dispatch_blocks.cc',
  'apple/core_audio_blocks.cc',
  'apple/tcc_blocks.cc',
  'test/apple/block_adaptors_test.cc',
];

function hasBlocksRuntime() {
  return fs.existsSync('/usr/include/Block.h');
}

test('the block adaptors build with clang and blocks, and keep their copy, release and identity rules', (t) => {
  if (process.platform === 'darwin') return t.skip('on a Mac the Apple build compiles these adaptors against the SDK itself');
  if (!needs(t, hasCommand('clang++'), 'clang++ (Debian package clang)')) return;
  if (!needs(t, hasBlocksRuntime(), 'the BlocksRuntime (Debian package libblocksruntime-dev)')) return;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'block-adaptors-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const binary = path.join(dir, 'block_adaptors_test');
  const build = spawnSync(
    'clang++',
    [
      '-std=c++17', '-fblocks', '-Wall', '-Wextra', '-Werror',
      '-fsanitize=address,undefined', '-fno-sanitize-recover=undefined', '-fno-omit-frame-pointer', '-g',
      '-I', 'apple/include', '-I', 'test/apple/sdk',
      ...sources,
      '-lgtest', '-lgtest_main', '-lBlocksRuntime', '-pthread',
      '-o', binary,
    ],
    { cwd: root, encoding: 'utf8' },
  );
  assert.equal(build.status, 0, `build failed:\n${build.stderr}`);
  const run = spawnSync(binary, [], { encoding: 'utf8', env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=1' } });
  assert.equal(run.status, 0, `${run.stdout}\n${run.stderr}`);
  assert.match(run.stdout, /\[  PASSED  \] \d+ tests?\./);
  assert.doesNotMatch(run.stdout, /FAILED|DISABLED/);
});
