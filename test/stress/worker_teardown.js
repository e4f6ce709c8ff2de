'use strict';
// Worker teardown under load: worker threads that each run a live stream
// with changes flowing, hold or wait for permission requests, and read
// windows and trees of slow applications, torn down at random moments
// (terminated from outside, or ending themselves with process.exit) while
// they keep calling the module. Nothing may crash, and the main thread's
// own stream must still work at the end.
//
//   node test/stress/worker_teardown.js [--seed N] [--workers N] [--parallel N]
//
// Prints the command that replays the run. The binaries come from
// QUORVEL_NATIVE_DIR as everywhere else. On the simulated Mac (the default
// platform) the machine is scripted first; with QUORVEL_PLATFORM=linux the
// workers meet this machine's desktop (test/stress/linux_desktop.js), with
// recording and playing processes coming and going.
const { Worker } = require('node:worker_threads');
const { generator, numericOptions, replayCommand } = require('./seeded');

const indexPath = require.resolve('../../lib/index.js');
const pastebayPath = require.resolve('../../lib/pastebay.js');
const options = numericOptions(process.argv.slice(2), { seed: null, workers: 300, parallel: 6 });
const random = generator(options.seed);
const onSimulatedMac = (process.env.QUORVEL_PLATFORM ?? 'macsim') === 'macsim';
const onLinuxDesktop = !onSimulatedMac && process.platform === 'linux';

console.log(`worker teardown stress: ${options.workers} workers, ${options.parallel} at a time`);
console.log(`replay: ${replayCommand(__filename, options)}`);

// The applications whose windows and trees are read (on Linux, the real ones').
let APPS = [4301, 4302, 4303];

// Processes whose audio use keeps changing, applications whose elements
// answer slowly, and permission requests that are held or answered later.
function prepareSimulatedMachine() {
  const macsim = require('../../lib/macsim.js');
  macsim.reset();
  macsim.useRealClock();
  const processes = [4301, 4302, 4303, 4304].map((pid, i) =>
    macsim.addProcess({ pid, bundleId: `com.example.stress${i}`, input: i % 2 === 0, output: true }));
  macsim.setAccessibilityTrusted(true);
  macsim.setScreenCaptureAllowed(true);
  for (const pid of APPS) {
    macsim.addRunningApplication({ pid, bundleId: `com.example.app${pid}`, localizedName: `App ${pid}` });
    const slow = (depth) => ({
      role: 'AXGroup', title: `level ${depth}`, latency: 0.002 * (1 + random.int(20)),
      children: depth < 3 ? [slow(depth + 1), slow(depth + 1)] : [],
    });
    macsim.setAccessibilityApplication(pid, {
      windows: [{ title: `Meeting ${pid}`, document: { url: `https://meet.example/${pid}` }, children: [slow(0)] }],
    });
  }
  macsim.setConsentPreflightAnswer('kTCCServiceAudioCapture', 2);
  let changes = 0;
  const churn = setInterval(() => {
    const object = random.pick(processes);
    if (random.chance(0.5)) macsim.setProcessInput(object, random.chance(0.5));
    else macsim.setProcessOutput(object, random.chance(0.5));
    changes += 1;
    // Requests are held or answered after a delay; held ones are answered
    // or dropped now and then, often after their worker is gone.
    if (changes % 7 === 0) {
      macsim.setConsentRequestBehavior(random.chance(0.5)
        ? { mode: 'held' }
        : { mode: 'delayed', granted: random.chance(0.5), delayMs: random.int(30) });
    }
    if (changes % 11 === 0) macsim.answerHeldConsentRequests(random.chance(0.5), random.int(5));
    if (changes % 13 === 0) macsim.dropHeldConsentRequests(random.int(5));
  }, 2);
  return {
    stop() {
      clearInterval(churn);
      macsim.answerHeldConsentRequests(true);
    },
    // A process that was not there: the next list differs for sure.
    changeSomething() {
      macsim.addProcess({ pid: 4399, bundleId: 'com.example.late', input: true });
      return 4399;
    },
    async close() {},
  };
}

// The Linux desktop with the same roles: real applications to read, and
// recording and playing processes that come and go.
async function prepareLinuxDesktop() {
  const desktop = await require('./linux_desktop').openDesktop(random);
  APPS = desktop.appPids;
  desktop.startAudioChurn();
  return {
    stop: () => desktop.stopAudioChurn(),
    changeSomething: () => desktop.startRecorder().pid,
    close: () => desktop.close(),
  };
}

// Runs in each worker: everything at once, then calls in a loop until the
// end comes (from outside, or its own process.exit at `exitAfterMs`).
const workerSource = `
  const { parentPort, workerData } = require('node:worker_threads');
  const presence = require(${JSON.stringify(indexPath)});
  const pastebay = require(${JSON.stringify(pastebayPath)});
  const { apps, exitAfterMs, requests } = workerData;
  presence.start(() => {});
  pastebay.write([{ format: 'text/plain', data: Buffer.from('from a worker') }]);
  for (let i = 0; i < requests; i += 1) presence.requestPermission('systemAudio').catch(() => {});
  presence.requestPermission('screenRecording');
  presence.getWindows(apps);
  for (const pid of apps) presence.getAccessibilityTree(pid, { maxDepth: 8, includeValues: true });
  const { snapshot, getPermissionStatus, getRunningApps, getWindows } = presence;
  let calls = 0;
  (function spin() {
    snapshot();
    getPermissionStatus('systemAudio');
    getWindows([]);
    if (++calls % 16 === 0) {
      getRunningApps();
      getWindows(apps);
      presence.start(() => {});
      pastebay.read('text/plain');
      pastebay.changeCounter();
    }
    setImmediate(spin);
  })();
  if (exitAfterMs !== null) setTimeout(() => process.exit(0), exitAfterMs);
  parentPort.postMessage('running');
`;

function runOneWorker() {
  const exitsItself = random.chance(0.25);
  const worker = new Worker(workerSource, {
    eval: true,
    workerData: { apps: APPS, exitAfterMs: exitsItself ? random.int(40) : null, requests: random.int(8) },
  });
  const terminateAfterMs = random.int(60);
  const terminateEarly = random.chance(0.2); // before the worker has even started
  return new Promise((resolve, reject) => {
    let timer = null;
    worker.once('error', reject);
    worker.once('exit', () => {
      clearTimeout(timer);
      resolve();
    });
    const end = () => {
      timer = setTimeout(() => worker.terminate(), terminateAfterMs);
    };
    if (terminateEarly) end();
    else worker.once('message', end);
  });
}

async function main() {
  let machine = null;
  if (onSimulatedMac) machine = prepareSimulatedMachine();
  else if (onLinuxDesktop) machine = await prepareLinuxDesktop();
  try {
    await tearDownWorkers(machine);
  } finally {
    if (machine) await machine.close();
  }
}

async function tearDownWorkers(machine) {
  const presence = require(indexPath);
  const lists = [];
  presence.start((list) => lists.push(list));

  let started = 0;
  const lane = async () => {
    while (started < options.workers) {
      started += 1;
      await runOneWorker();
    }
  };
  await Promise.all(Array.from({ length: options.parallel }, lane));
  if (machine) machine.stop();

  // The main thread's stream lived through it all.
  if (machine) {
    const pid = machine.changeSomething();
    const deadline = Date.now() + 10000;
    while (!lists.some((list) => list.some((a) => a.processId === pid))) {
      if (Date.now() > deadline) throw new Error('the main stream stopped delivering');
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }
  presence.stop();
  console.log(`done: ${options.workers} workers torn down, ${lists.length} lists on the main thread`);
}

main().catch((error) => {
  console.error(error);
  console.error(`replay: ${replayCommand(__filename, options)}`);
  process.exitCode = 1;
});
