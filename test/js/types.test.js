'use strict';
// The TypeScript declarations, checked by the compiler: the usage file
// compiles, and each deliberate misuse fails with the error marked on its line.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const typesDir = path.join(__dirname, '..', 'types');
const tsc = path.join(path.dirname(require.resolve('typescript/package.json')), require('typescript/package.json').bin.tsc);

function compile(project) {
  // The compiler is a program of its own: the sanitizer runtime preloaded for
  // the modules has nothing to check in it.
  const env = { ...process.env };
  delete env.LD_PRELOAD;
  return spawnSync(process.execPath, [tsc, '--noEmit', '--pretty', 'false', '-p', project], { env, encoding: 'utf8' });
}

test('the usage file compiles against the declarations', () => {
  const result = compile(typesDir);
  assert.equal(result.stdout + result.stderr, '');
  assert.equal(result.status, 0);
});

test('deliberate misuses fail to compile, each with its own error', () => {
  const project = path.join(typesDir, 'misuse');
  const file = path.join(project, 'misuse.ts');
  const expected = fs
    .readFileSync(file, 'utf8')
    .split('\n')
    .flatMap((line, index) => {
      const marker = /\/\/ error (TS\d+)$/.exec(line);
      return marker ? [`${index + 1} ${marker[1]}`] : [];
    });
  assert.ok(expected.length >= 3);
  const result = compile(project);
  assert.notEqual(result.status, 0);
  const reported = [...result.stdout.matchAll(/misuse\.ts\((\d+),\d+\): error (TS\d+)/g)].map((m) => `${m[1]} ${m[2]}`);
  assert.deepEqual(reported, expected, result.stdout);
});
