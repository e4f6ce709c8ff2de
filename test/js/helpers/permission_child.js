'use strict';
// Runs one permission scenario in a process of its own, since the consent
// framework is loaded once per process, and prints what it saw as one JSON
// line. It never calls process.exit: the process must end by itself, which
// it does only when no request is left holding the event loop.
const { Worker } = require('node:worker_threads');
const macsim = require('../../../lib/macsim.js');
const presence = require('../../../lib/index.js');
const { track, loopTurns } = require('./settling');

const AUDIO = 'kTCCServiceAudioCapture';
const SCREEN = 'kTCCServiceScreenCapture';
const TRUST = 'kTCCServiceAccessibility';

// Every outcome that depends on which framework the loader finds.
async function frameworkVariant() {
  for (const service of [AUDIO, SCREEN, TRUST]) macsim.setConsentPreflightAnswer(service, 0);
  const result = { framework: macsim.consentFramework(), status: {}, request: {} };

  result.status.systemAudio = presence.getPermissionStatus('systemAudio');
  for (const allowed of [true, false]) {
    macsim.setScreenCaptureAllowed(allowed);
    macsim.setAccessibilityTrusted(allowed);
    const suffix = allowed ? 'Allowed' : 'NotAllowed';
    result.status[`screenRecording${suffix}`] = presence.getPermissionStatus('screenRecording');
    result.status[`accessibility${suffix}`] = presence.getPermissionStatus('accessibility');
  }

  macsim.setConsentRequestBehavior({ mode: 'held' });
  const audio = presence.requestPermission('systemAudio');
  const audioState = track(audio);
  result.request.held = macsim.pendingConsentRequestCount();
  await loopTurns();
  result.request.settledBeforeAnswer = audioState.settled;
  result.request.answered = macsim.answerHeldConsentRequests(true);
  result.request.systemAudio = await audio;
  result.request.screenRecording = await presence.requestPermission('screenRecording');
  result.request.accessibility = await presence.requestPermission('accessibility');

  result.opens = macsim.loaderOpens();
  result.lookups = macsim.loaderSymbolLookups();
  return result;
}

// Requests the service drops unanswered, once at once and once later from its own thread.
async function droppedRequests() {
  macsim.setConsentPreflightAnswer(AUDIO, 0);
  macsim.setConsentRequestBehavior({ mode: 'never' });
  const never = presence.requestPermission('systemAudio');
  macsim.setConsentRequestBehavior({ mode: 'held' });
  const held = presence.requestPermission('systemAudio');
  macsim.dropHeldConsentRequests();
  const statuses = await Promise.all([never, held]);
  return { statuses, pending: macsim.pendingConsentRequestCount(), handlers: macsim.liveConsentHandlerCount() };
}

// Several JavaScript threads ask for a status at the same moment, each the
// first call of its environment, in a process that has not loaded the framework yet.
async function concurrentFirstLoad() {
  const workers = 6;
  const gate = new Int32Array(new SharedArrayBuffer(8));
  const source = `
    const { parentPort, workerData } = require('node:worker_threads');
    const presence = require(${JSON.stringify(require.resolve('../../../lib/index.js'))});
    const gate = workerData;
    Atomics.add(gate, 0, 1);
    Atomics.wait(gate, 1, 0);
    parentPort.postMessage(presence.getPermissionStatus('systemAudio'));
  `;
  const replies = [];
  for (let i = 0; i < workers; i += 1) {
    const worker = new Worker(source, { eval: true, workerData: gate });
    replies.push(new Promise((resolve) => worker.once('message', resolve)));
  }
  while (Atomics.load(gate, 0) < workers) await new Promise((resolve) => setImmediate(resolve));
  Atomics.store(gate, 1, 1);
  Atomics.notify(gate, 1);
  const statuses = await Promise.all(replies);
  return { statuses, opens: macsim.loaderOpens(), lookups: macsim.loaderSymbolLookups() };
}

// Rounds of thousands of system-audio requests in flight at once, answered
// together; then what is left of them. Needs --expose-gc, so that what only
// waits for the collector is not mistaken for a leak.
async function manyRequests() {
  const inFlight = Number(process.env.QUORVEL_IN_FLIGHT);
  const rounds = Number(process.env.QUORVEL_ROUNDS);
  macsim.setConsentRequestBehavior({ mode: 'held' });
  macsim.setConsentPreflightAnswer(AUDIO, 0);
  const liveObjectsBefore = macsim.liveObjectCount();
  const statuses = new Set();
  let pendingAtOnce = 0;
  async function round() {
    const promises = Array.from({ length: inFlight }, () => presence.requestPermission('systemAudio'));
    pendingAtOnce = macsim.pendingConsentRequestCount();
    macsim.answerHeldConsentRequests(true);
    for (const status of await Promise.all(promises)) statuses.add(status);
  }
  async function settledHeap() {
    await loopTurns();
    global.gc();
    await loopTurns();
    return macsim.heapBytesInUse();
  }
  await round();  // the first round grows what the host keeps for reuse
  const heapBefore = await settledHeap();
  for (let i = 0; i < rounds; i += 1) await round();
  const heapGrowth = (await settledHeap()) - heapBefore;
  return {
    statuses: [...statuses],
    pendingAtOnce,
    handlers: macsim.liveConsentHandlerCount(),
    liveObjectsBefore,
    liveObjects: macsim.liveObjectCount(),
    heapGrowth,
  };
}

const scenarios = { frameworkVariant, droppedRequests, concurrentFirstLoad, manyRequests };

const scenario = scenarios[process.argv[2]];
if (scenario) {
  scenario().then((result) => process.stdout.write(`${JSON.stringify(result)}\n`));
}
