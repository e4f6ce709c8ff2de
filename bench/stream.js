'use strict';
// The live stream: how late a change reaches the listener after it happens,
// against a plain 25 ms timer (the stream's debounce), on the real clock; and
// a burst of 100,000 notifications within one debounce, on the manual clock:
// how many refreshes and listener calls it costs. A refresh reads each
// process's id once (and the process list twice: once to bring the
// listeners up to date, once for the activity list), so refreshes are
// counted by the reads of one process's id.
// The scripting API first: it chooses the simulated Mac for this process.
const macsim = require('../lib/macsim.js');
const presence = require('../lib/index.js');
const { median, percentile } = require('./lib/measure');

const SAMPLES = 100;
const BURST = 100000;

function waitForCall(state) {
  return new Promise((resolve) => {
    state.resolve = resolve;
  });
}

async function latency() {
  macsim.useRealClock();
  macsim.reset();
  const caller = macsim.addProcess({ pid: 10, bundleId: 'com.example.call', output: true });
  const state = { resolve: null };
  const listener = () => {
    const now = performance.now();
    if (state.resolve) state.resolve(now);
  };
  let first = waitForCall(state);
  presence.start(listener);
  await first;

  const stream = [];
  const timer = [];
  for (let i = 0; i < SAMPLES; i += 1) {
    first = waitForCall(state);
    const changed = performance.now();
    macsim.setProcessInput(caller, i % 2 === 0);
    stream.push((await first) - changed);
    const armed = performance.now();
    timer.push((await new Promise((resolve) => setTimeout(() => resolve(performance.now()), 25))) - armed);
  }
  presence.stop();
  const line = (name, values) =>
    `  ${name.padEnd(28)} median ${median(values).toFixed(2).padStart(6)} ms   p99 ${percentile(values, 0.99).toFixed(2).padStart(6)} ms`;
  console.log(`Stream latency, change to listener call (${SAMPLES} changes, real clock)`);
  console.log(line('stream', stream));
  console.log(line('plain 25 ms timer', timer));
  console.log(
    `  stream minus timer: median ${(median(stream) - median(timer)).toFixed(2)} ms, p99 ${(percentile(stream, 0.99) - percentile(timer, 0.99)).toFixed(2)} ms`,
  );
}

async function burst() {
  macsim.useManualClock();
  macsim.reset();
  const caller = macsim.addProcess({ pid: 10, bundleId: 'com.example.call', output: true });
  let calls = 0;
  presence.start(() => {
    calls += 1;
  });
  macsim.advance(25);
  await new Promise((resolve) => setImmediate(resolve));
  const callsBefore = calls;
  const readsBefore = macsim.callCount(caller, 'ppid', 'getData');
  const started = performance.now();
  macsim.setProcessInput(caller, true);
  for (let i = 1; i < BURST; i += 1) macsim.notify(caller, 'piri');
  macsim.advance(25);
  await new Promise((resolve) => setImmediate(resolve));
  const elapsed = performance.now() - started;
  const refreshes = macsim.callCount(caller, 'ppid', 'getData') - readsBefore;
  presence.stop();
  macsim.useRealClock();
  console.log(
    `Burst of ${BURST.toLocaleString('en-US')} notifications: ${refreshes} refresh(es), ${calls - callsBefore} listener call(s)` +
      ` (${elapsed.toFixed(0)} ms to send them and settle)`,
  );
}

latency()
  .then(burst)
  .catch((error) => {
    console.error(error);
    process.exitCode = 1;
  });
