'use strict';
// Timing helpers shared by the benchmarks. The machine may be busy with other
// work, so figures are medians over rounds, and a call and its baseline are
// measured alternately, round by round, so both see the same conditions.
function sorted(values) {
  return [...values].sort((a, b) => a - b);
}

function median(values) {
  const s = sorted(values);
  return s[Math.floor(s.length / 2)];
}

// The value below which `fraction` of the values lie (nearest rank).
function percentile(values, fraction) {
  const s = sorted(values);
  return s[Math.min(s.length - 1, Math.ceil(fraction * s.length) - 1)];
}

function nowNs() {
  return process.hrtime.bigint();
}

// Nanoseconds per run of `action`, as the median of `rounds` rounds of `reps` runs.
function timeSync(action, reps) {
  const start = nowNs();
  for (let i = 0; i < reps; i += 1) action();
  return Number(nowNs() - start) / reps;
}

// Milliseconds one run of `action` took, with what it returned.
function timeMs(action) {
  const start = nowNs();
  const result = action();
  return { ms: Number(nowNs() - start) / 1e6, result };
}

async function timeAsync(action, reps) {
  const start = nowNs();
  for (let i = 0; i < reps; i += 1) await action();
  return Number(nowNs() - start) / reps;
}

// Medians of each named action, measured alternately round by round. With
// node --expose-gc, the garbage of one action is collected before the next
// is timed, so no action pays for another's.
async function compare(actions, { rounds = 15, reps = 1 } = {}) {
  const times = Object.fromEntries(Object.keys(actions).map((name) => [name, []]));
  for (let round = 0; round < rounds; round += 1) {
    for (const [name, action] of Object.entries(actions)) {
      if (global.gc) global.gc();
      times[name].push(action.async ? await timeAsync(action.run, reps) : timeSync(action.run, reps));
    }
  }
  return Object.fromEntries(Object.entries(times).map(([name, values]) => [name, median(values)]));
}

function formatNs(ns) {
  if (ns >= 1e6) return `${(ns / 1e6).toFixed(2)} ms`;
  if (ns >= 1e3) return `${(ns / 1e3).toFixed(1)} µs`;
  return `${ns.toFixed(0)} ns`;
}

function ratio(value) {
  return `${value.toFixed(2)}×`;
}

module.exports = { median, percentile, compare, formatNs, ratio, timeMs, timeSync, timeAsync };
