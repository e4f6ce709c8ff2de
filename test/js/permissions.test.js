'use strict';
// Permission status and requests as JavaScript sees them.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { Worker } = require('node:worker_threads');
const { presence, macsim, waitFor } = require('./helpers/env');
const { track, loopTurns } = require('./helpers/settling');

const AUDIO = 'kTCCServiceAudioCapture';
const SCREEN = 'kTCCServiceScreenCapture';
const TRUST = 'kTCCServiceAccessibility';
const SERVICE = { systemAudio: AUDIO, screenRecording: SCREEN, accessibility: TRUST };
const FRAMEWORK_PATH = '/System/Library/PrivateFrameworks/TCC.framework/Versions/A/TCC';
const RTLD_LAZY = 1;
const KIND_EXPECTED = { name: 'TypeError', message: 'Permission kind expected' };

test.beforeEach(() => macsim.reset());

// Runs a scenario of helpers/permission_child.js in a new process and
// resolves with what it printed, once the process has ended by itself.
function runChild(scenario, env = {}, nodeArgs = []) {
  const script = path.join(__dirname, 'helpers', 'permission_child.js');
  const child = spawn(process.execPath, [...nodeArgs, script, scenario], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let output = '';
  child.stdout.on('data', (chunk) => {
    output += chunk;
  });
  const timer = setTimeout(() => child.kill('SIGKILL'), 60000);
  return new Promise((resolve, reject) => {
    child.on('error', reject);
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      if (code !== 0) reject(new Error(`${scenario} ended with code ${code}, signal ${signal}:\n${output}`));
      else resolve(JSON.parse(output));
    });
  });
}

test('the permission methods follow snapshot in table order', () => {
  const names = Object.getOwnPropertyNames(presence);
  const at = names.indexOf('getPermissionStatus');
  assert.ok(at > names.indexOf('snapshot'));
  assert.equal(names[at + 1], 'requestPermission');
});

test('status and requests follow the results table, the direct checks first', async () => {
  const rows = [
    ['systemAudio', false, 0, 'granted'],
    ['systemAudio', false, 1, 'denied'],
    ['systemAudio', false, 2, 'not-determined'],
    ['systemAudio', false, 9, 'denied'],
    ['screenRecording', true, 2, 'granted'],
    ['screenRecording', false, 0, 'denied'],
    ['screenRecording', false, 2, 'not-determined'],
    ['screenRecording', false, -1, 'denied'],
    ['accessibility', true, 1, 'granted'],
    ['accessibility', false, 0, 'denied'],
    ['accessibility', false, 2, 'not-determined'],
    ['accessibility', false, 3, 'denied'],
  ];
  for (const [kind, direct, preflight, expected] of rows) {
    const row = `${kind}, direct ${direct}, preflight ${preflight}`;
    macsim.reset();
    macsim.setScreenCaptureAllowed(kind === 'screenRecording' && direct);
    macsim.setAccessibilityTrusted(kind === 'accessibility' && direct);
    macsim.setConsentPreflightAnswer(SERVICE[kind], preflight);
    // The service answers system audio at once with the opposite of the verdict.
    macsim.setConsentRequestBehavior({ mode: 'at-once', granted: expected !== 'granted' });
    assert.equal(presence.getPermissionStatus(kind), expected, row);
    assert.equal(await presence.requestPermission(kind), expected, row);
  }
});

test('a wrong argument throws a TypeError at once and asks nothing', () => {
  const cases = [
    [],
    ['Accessibility'],
    ['systemaudio'],
    [1],
    [undefined],
    [null],
    ['accessibility', 2],
    ['systemAudio\0'],
    ['screenRecording '],
    [new String('accessibility')],
    [{ toString: () => 'accessibility' }],
  ];
  for (const args of cases) {
    assert.throws(() => presence.getPermissionStatus(...args), KIND_EXPECTED, `getPermissionStatus(${args.length})`);
    assert.throws(() => presence.requestPermission(...args), KIND_EXPECTED, `requestPermission(${args.length})`);
  }
  assert.equal(macsim.consentRequestCount(AUDIO), 0);
  assert.equal(macsim.screenCaptureRequestCount(), 0);
  assert.equal(macsim.accessibilityTrustCheckWithOptionsCount(), 0);
  for (const service of [AUDIO, SCREEN, TRUST]) assert.equal(macsim.consentPreflightCount(service), 0);
});

test('a request answered at once still settles only after requestPermission returned', async () => {
  macsim.setConsentPreflightAnswer(AUDIO, 0);
  macsim.setScreenCaptureAllowed(true);
  macsim.setAccessibilityTrusted(true);
  for (const kind of ['systemAudio', 'screenRecording', 'accessibility']) {
    const promise = presence.requestPermission(kind);
    assert.ok(promise instanceof Promise);
    const state = track(promise);
    await null;
    await null;
    assert.equal(state.settled, false, `${kind} was settled inside the call`);
    assert.equal(await promise, 'granted', kind);
  }
  assert.equal(macsim.consentRequestCount(AUDIO), 1);
});

test('screen recording and accessibility requests prompt once and settle before the user answers', async () => {
  macsim.setScreenCaptureAllowedOnRequest(true);
  macsim.setAccessibilityTrustedOnPrompt(true);
  const objects = macsim.liveObjectCount();
  // As on a Mac the prompt returns at once: the request reads the state from before the answer.
  for (let round = 0; round < 2; round += 1) {
    assert.equal(await presence.requestPermission('screenRecording'), 'not-determined');
    assert.equal(await presence.requestPermission('accessibility'), 'not-determined');
  }
  assert.equal(macsim.screenCapturePromptCount(), 1); // once per process
  assert.equal(macsim.accessibilityPromptCount(), 1);
  assert.equal(macsim.liveObjectCount(), objects);

  // The user trusts the process in System Settings a little later: the status shows it.
  await waitFor(() => presence.getPermissionStatus('accessibility') === 'granted', { what: 'trust' });
  // A screen-capture grant shows only in a process launched after it.
  assert.equal(macsim.screenCaptureAllowedSetting(), true);
  assert.equal(presence.getPermissionStatus('screenRecording'), 'not-determined');
  macsim.relaunchProcess();
  assert.equal(presence.getPermissionStatus('screenRecording'), 'granted');

  // A user who answers after the request has settled is not waited for.
  macsim.reset();
  macsim.setConsentPreflightAnswer(SCREEN, 1);
  assert.equal(await presence.requestPermission('screenRecording'), 'denied');
  macsim.setScreenCaptureAllowed(true);
  assert.equal(presence.getPermissionStatus('screenRecording'), 'denied');
  macsim.relaunchProcess();
  assert.equal(presence.getPermissionStatus('screenRecording'), 'granted');
});

test('a system-audio request answered later reads a fresh preflight, whatever the service says', async () => {
  macsim.setConsentRequestBehavior({ mode: 'held' });
  const steps = [
    [true, 1, 'denied'],
    [false, 0, 'granted'],
    [true, 2, 'not-determined'],
  ];
  for (const [serviceSays, preflight, expected] of steps) {
    macsim.setConsentPreflightAnswer(AUDIO, 2);
    const promise = presence.requestPermission('systemAudio');
    assert.equal(macsim.pendingConsentRequestCount(), 1);
    macsim.setConsentPreflightAnswer(AUDIO, preflight);
    assert.equal(macsim.answerHeldConsentRequests(serviceSays), 1);
    assert.equal(await promise, expected);
  }

  macsim.setConsentRequestBehavior({ mode: 'delayed', granted: true, delayMs: 20 });
  macsim.setConsentPreflightAnswer(AUDIO, 1);
  assert.equal(await presence.requestPermission('systemAudio'), 'denied');
  // The service's thread lets go of its copy once the handler has returned.
  await waitFor(() => macsim.liveConsentHandlerCount() === 0, { what: 'the service to drop its copy' });
});

test('without process objects (before macOS 14.2) system audio is "unknown", whatever the consent service says', async () => {
  macsim.setProcessObjectListSupported(false);
  macsim.setConsentRequestBehavior({ mode: 'at-once', granted: true });
  for (const preflight of [0, 1, 2]) {
    macsim.setConsentPreflightAnswer(AUDIO, preflight);
    assert.equal(presence.getPermissionStatus('systemAudio'), 'unknown', `preflight ${preflight}`);
    assert.equal(await presence.requestPermission('systemAudio'), 'unknown', `preflight ${preflight}`);
  }
  assert.equal(macsim.consentRequestCount(AUDIO), 0, 'no request for a service the system lacks');
  // The other two kinds do not depend on the audio hardware.
  macsim.setConsentPreflightAnswer(SCREEN, 2);
  assert.equal(presence.getPermissionStatus('screenRecording'), 'not-determined');
  macsim.setProcessObjectListSupported(true);
  macsim.setConsentPreflightAnswer(AUDIO, 0);
  assert.equal(presence.getPermissionStatus('systemAudio'), 'granted');
});

test('requests in flight settle independently', async () => {
  macsim.setConsentRequestBehavior({ mode: 'held' });
  const first = presence.requestPermission('systemAudio');
  const second = presence.requestPermission('systemAudio');
  const secondState = track(second);
  macsim.setConsentPreflightAnswer(SCREEN, 2);
  assert.equal(await presence.requestPermission('screenRecording'), 'not-determined');

  macsim.setConsentPreflightAnswer(AUDIO, 0);
  assert.equal(macsim.answerHeldConsentRequests(false, 1), 1);
  assert.equal(await first, 'granted');
  await loopTurns();
  assert.equal(secondState.settled, false);

  macsim.setConsentPreflightAnswer(AUDIO, 1);
  assert.equal(macsim.answerHeldConsentRequests(true), 1);
  assert.equal(await second, 'denied');
});

test('a request the service drops resolves "unknown"; its copies along the way change nothing', async () => {
  macsim.setConsentPreflightAnswer(AUDIO, 0);
  macsim.setConsentRequestBehavior({ mode: 'never' });
  assert.equal(await presence.requestPermission('systemAudio'), 'unknown');

  // The service copies and moves the handler before keeping it: the request
  // stays open until the kept copy is answered or dropped.
  macsim.setConsentRequestBehavior({ mode: 'held' });
  const answered = presence.requestPermission('systemAudio');
  const dropped = presence.requestPermission('systemAudio');
  const droppedState = track(dropped);
  await loopTurns();
  assert.equal(droppedState.settled, false);
  assert.equal(macsim.answerHeldConsentRequests(false, 1), 1);
  assert.equal(await answered, 'granted');
  assert.equal(macsim.dropHeldConsentRequests(), 1);
  assert.equal(await dropped, 'unknown');
  assert.equal(macsim.pendingConsentRequestCount(), 0);
  assert.equal(macsim.liveConsentHandlerCount(), 0);
});

test('a process whose requests were dropped ends by itself', async () => {
  const result = await runChild('droppedRequests');
  assert.deepEqual(result, { statuses: ['unknown', 'unknown'], pending: 0, handlers: 0 });
});

test('each consent framework variant gives its outcomes', async () => {
  // Every preflight answers 0 (allowed). Per framework:
  //  statuses: systemAudio; screenRecording and accessibility with their direct
  //    check true, then false;
  //  system-audio request: held by the service, settled before the service
  //    answered, answered; then the three requests' statuses.
  const expectations = {
    present: {
      statuses: ['granted', 'granted', 'granted', 'denied', 'denied'],
      request: [1, false, 1, 'granted', 'denied', 'denied'],
      found: true,
    },
    absent: {
      statuses: ['unknown', 'granted', 'granted', 'unknown', 'unknown'],
      request: [0, true, 0, 'unknown', 'unknown', 'unknown'],
      found: false,
    },
    'no-preflight': {
      statuses: ['unknown', 'granted', 'granted', 'unknown', 'unknown'],
      request: [1, false, 1, 'unknown', 'unknown', 'unknown'],
      found: true,
    },
    'no-request': {
      statuses: ['granted', 'granted', 'granted', 'denied', 'denied'],
      request: [0, true, 0, 'unknown', 'denied', 'denied'],
      found: true,
    },
  };
  const frameworks = Object.keys(expectations);
  const results = await Promise.all(
    frameworks.map((framework) => runChild('frameworkVariant', { MACSIM_TCC_FRAMEWORK: framework })),
  );
  results.forEach((result, index) => {
    const framework = frameworks[index];
    const expected = expectations[framework];
    const { status, request } = result;
    assert.equal(result.framework, framework);
    assert.deepEqual(
      [
        status.systemAudio,
        status.screenRecordingAllowed,
        status.accessibilityAllowed,
        status.screenRecordingNotAllowed,
        status.accessibilityNotAllowed,
      ],
      expected.statuses,
      framework,
    );
    assert.deepEqual(
      [
        request.held,
        request.settledBeforeAnswer,
        request.answered,
        request.systemAudio,
        request.screenRecording,
        request.accessibility,
      ],
      expected.request,
      framework,
    );
    // Loaded once, lazily, and not again even when it could not be found.
    assert.deepEqual(result.opens, [{ path: FRAMEWORK_PATH, mode: RTLD_LAZY, found: expected.found }], framework);
    assert.deepEqual(result.lookups, expected.found ? ['TCCAccessPreflight', 'TCCAccessRequest'] : [], framework);
  });
});

test('concurrent first callers on several threads share one load of the framework', async () => {
  const result = await runChild('concurrentFirstLoad');
  assert.deepEqual(result.statuses, Array(6).fill('not-determined'));
  assert.deepEqual(result.opens, [{ path: FRAMEWORK_PATH, mode: RTLD_LAZY, found: true }]);
  assert.deepEqual(result.lookups, ['TCCAccessPreflight', 'TCCAccessRequest']);
});

test('thousands of requests in flight settle and free everything', async () => {
  const inFlight = 4000;
  const rounds = 8;
  const result = await runChild('manyRequests', { QUORVEL_IN_FLIGHT: String(inFlight), QUORVEL_ROUNDS: String(rounds) }, [
    '--expose-gc',
  ]);
  assert.deepEqual(result.statuses, ['granted']);
  assert.equal(result.pendingAtOnce, inFlight);
  assert.equal(result.handlers, 0);
  assert.equal(result.liveObjects, result.liveObjectsBefore);
  // Each request's native records go with it: far less than 16 bytes per
  // request may stay behind, what the host keeps for its own bookkeeping.
  assert.ok(result.heapGrowth < rounds * inFlight * 16, `C heap grew by ${result.heapGrowth} bytes`);
});

test('a worker torn down with requests in flight leaves the rest of the process sound', async () => {
  macsim.setConsentRequestBehavior({ mode: 'held' });
  const source = `
    const { parentPort } = require('node:worker_threads');
    const presence = require(${JSON.stringify(require.resolve('../../lib/index.js'))});
    presence.requestPermission('systemAudio');
    presence.requestPermission('systemAudio');
    parentPort.postMessage('asked');
  `;
  for (let round = 0; round < 5; round += 1) {
    const worker = new Worker(source, { eval: true });
    await new Promise((resolve) => worker.once('message', resolve));
    await worker.terminate();
    // The service answers one and drops the other after the worker is gone.
    assert.equal(macsim.answerHeldConsentRequests(true, 1), 1);
    assert.equal(macsim.dropHeldConsentRequests(), 1);
  }
  assert.equal(macsim.liveConsentHandlerCount(), 0);
  macsim.setConsentPreflightAnswer(AUDIO, 0);
  const promise = presence.requestPermission('systemAudio');
  macsim.answerHeldConsentRequests(false);
  assert.equal(await promise, 'granted');
});
