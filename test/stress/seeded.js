'use strict';
// What the seeded stress and fuzz runs share: a small random generator that
// a seed replays exactly, and the command line that replays a run.
const path = require('node:path');

// mulberry32: 32 bits of state, good enough to choose test inputs.
function generator(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    int: (n) => Math.floor(next() * n), // 0 .. n-1
    pick: (list) => list[Math.floor(next() * list.length)],
    chance: (p) => next() < p,
  };
}

// Reads --name value pairs; `defaults` gives the names and their numbers.
function numericOptions(argv, defaults) {
  const options = { ...defaults };
  for (let i = 0; i < argv.length; i += 1) {
    const name = argv[i].replace(/^--/, '');
    if (!(name in defaults) || i + 1 >= argv.length) throw new Error(`unknown option ${argv[i]}`);
    const value = Number(argv[i + 1]);
    if (!Number.isSafeInteger(value) || value < 0) throw new Error(`--${name} takes a whole number`);
    options[name] = value;
    i += 1;
  }
  if (options.seed === undefined || options.seed === null) options.seed = (Math.random() * 2 ** 32) >>> 0;
  return options;
}

// The command that runs the script again with these options, and the
// environment that chose the binaries.
function replayCommand(script, options) {
  const env = ['QUORVEL_NATIVE_DIR', 'QUORVEL_PLATFORM', 'LD_PRELOAD', 'ASAN_OPTIONS', 'UBSAN_OPTIONS']
    .filter((name) => process.env[name])
    .map((name) => `${name}='${process.env[name]}'`);
  const args = Object.entries(options).map(([name, value]) => `--${name} ${value}`);
  return [...env, 'node', path.relative(process.cwd(), script) || script, ...args].join(' ');
}

module.exports = { generator, numericOptions, replayCommand };
