'use strict';
// npm run bench: every benchmark, one after another, each in a process of its
// own (with node --expose-gc), printing its figures.
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const benchmarks = [
  ['calls_vs_spawn.js'],
  ['conversions.js'],
  ['stream.js'],
  ['start_cost.js'],
  ['pastebay_large.js', '256'],
  ['memory.js'],
  ['linux_audio_latency.js'],
  ['linux_system_access.js'],
  ['linux_clipboard.js'],
];

let failed = false;
for (const [file, ...args] of benchmarks) {
  console.log('');
  // These benchmarks measure the modules on the simulated Mac.
  const run = spawnSync(process.execPath, ['--expose-gc', path.join(__dirname, file), ...args], {
    stdio: 'inherit',
    env: { ...process.env, QUORVEL_PLATFORM: 'macsim' },
  });
  if (run.status !== 0) {
    console.error(`bench/${file} failed (${run.signal ?? `status ${run.status}`})`);
    failed = true;
  }
}
process.exitCode = failed ? 1 : 0;
