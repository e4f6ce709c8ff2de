'use strict';
// How soon the live stream reports a recording process on Linux: from the
// start of parecord to the listener's call, against the audio server's own
// event seen by a plain subscription client (pactl subscribe) side by side,
// and against the 25 ms debounce that every refresh waits by design.
// Runs in a private desktop session of its own.
// Run: node bench/linux_audio_latency.js [trials]
const readline = require('node:readline');
const { spawn } = require('node:child_process');
const { unavailableReason, startSession, stopSession } = require('../test/js/helpers/desktop_session');

const trials = Number(process.argv[2] || 15);
const DEBOUNCE_MS = 25;
const LIMIT_MS = 20000;

function skip(reason) {
  console.log(`linux audio latency: skipped (${reason})`);
  process.exit(0);
}

const unavailable = unavailableReason();
if (unavailable !== null) skip(unavailable);
let sessionEnv;
try {
  sessionEnv = startSession();
} catch (error) {
  skip(`the desktop session did not start: ${error.message}`);
}
Object.assign(process.env, sessionEnv);
delete process.env.QUORVEL_PLATFORM;
process.on('exit', () => stopSession(sessionEnv.QUORVEL_DESKTOP_SESSION));

const presence = require('../lib/index.js');

const now = () => performance.now();
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

// Resolves when `condition()` holds, polled on every listener call and event.
const waiters = new Set();
function until(condition, what) {
  return new Promise((resolve, reject) => {
    const waiter = () => {
      if (!condition()) return;
      clearTimeout(timer);
      waiters.delete(waiter);
      resolve();
    };
    const timer = setTimeout(() => {
      waiters.delete(waiter);
      reject(new Error(`timed out waiting for ${what}`));
    }, LIMIT_MS);
    waiters.add(waiter);
    waiter();
  });
}
const poke = () => {
  for (const waiter of [...waiters]) waiter();
};

async function main() {
  let listenerAt = null;
  let watchedPid = null;
  let current = [];
  presence.start((list) => {
    current = list;
    if (listenerAt === null && list.some((a) => a.processId === watchedPid && a.inputActive)) listenerAt = now();
    poke();
  });

  // The plain subscription client: the server's own event for a new recording stream.
  let eventAt = null;
  const subscriber = spawn('pactl', ['subscribe'], { stdio: ['ignore', 'pipe', 'ignore'] });
  readline.createInterface({ input: subscriber.stdout }).on('line', (line) => {
    if (eventAt === null && /^Event 'new' on source-output/.test(line)) eventAt = now();
    poke();
  });
  await new Promise((resolve) => setTimeout(resolve, 500)); // let pactl subscribe

  const listener = [];
  const event = [];
  for (let i = 0; i < trials; i += 1) {
    listenerAt = null;
    eventAt = null;
    const startedAt = now();
    const recorder = spawn('parecord', ['--raw', '/dev/null'], { stdio: 'ignore' });
    watchedPid = recorder.pid;
    await until(() => listenerAt !== null && eventAt !== null, 'the recorder in the stream and in the events');
    listener.push(listenerAt - startedAt);
    event.push(eventAt - startedAt);
    recorder.kill('SIGKILL');
    await until(() => !current.some((a) => a.processId === recorder.pid), 'the recorder gone');
  }
  subscriber.kill();
  presence.stop();

  const line = (label, values) =>
    `${label.padEnd(34)} median ${percentile(values, 50).toFixed(1).padStart(6)} ms   p90 ${percentile(values, 90)
      .toFixed(1)
      .padStart(6)} ms`;
  const overhead = listener.map((value, i) => value - event[i]);
  console.log(`linux audio latency, parecord start to report (${trials} trials):`);
  console.log(line('  server event (pactl subscribe)', event));
  console.log(line('  listener call (the stream)', listener));
  console.log(line('  stream after event', overhead));
  console.log(
    `  stream after event / ${DEBOUNCE_MS} ms debounce floor: ${(percentile(overhead, 50) / DEBOUNCE_MS).toFixed(2)}x (median)`,
  );
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
