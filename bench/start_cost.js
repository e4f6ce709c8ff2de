'use strict';
// What the JavaScript thread waits for in start(), isSupported() and
// snapshot() on a machine of 300 process objects, when each call to the
// audio hardware costs what a round trip to the audio server does on a Mac
// (30 µs here). start() registers about three listeners per process object
// before it returns; a few milliseconds is the goal.
// The scripting API first: it chooses the simulated Mac for this process.
const macsim = require('../lib/macsim.js');
const presence = require('../lib/index.js');
const { median, percentile } = require('./lib/measure');

const PROCESSES = 300;
const CALL_COST_MICROSECONDS = 30;
const SAMPLES = 15;
const GOAL_MS = 5;

function timed(call) {
  const started = performance.now();
  call();
  return performance.now() - started;
}

function main() {
  macsim.useRealClock();
  macsim.reset();
  for (let i = 0; i < PROCESSES; i += 1) {
    macsim.addProcess({ pid: 1000 + i, bundleId: `com.example.app${i}`, output: i % 10 === 0 });
  }
  macsim.setAudioCallCost(CALL_COST_MICROSECONDS);
  const figures = { start: [], isSupported: [], snapshot: [] };
  for (let i = 0; i < SAMPLES; i += 1) {
    figures.isSupported.push(timed(() => presence.isSupported()));
    figures.snapshot.push(timed(() => presence.snapshot()));
    figures.start.push(timed(() => presence.start(() => {})));
    presence.stop();
  }
  macsim.setAudioCallCost(0);
  console.log(`JavaScript thread's wait, ${PROCESSES} process objects, ${CALL_COST_MICROSECONDS} µs per hardware call (${SAMPLES} runs)`);
  for (const [name, values] of Object.entries(figures)) {
    console.log(`  ${name.padEnd(12)} median ${median(values).toFixed(2).padStart(7)} ms   p90 ${percentile(values, 0.9).toFixed(2).padStart(7)} ms`);
  }
  const startMedian = median(figures.start);
  console.log(`  start() against the ${GOAL_MS} ms goal: ${startMedian <= GOAL_MS ? 'within' : `over, by ${(startMedian - GOAL_MS).toFixed(1)} ms`}`);
}

main();
