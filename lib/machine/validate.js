'use strict';
// Checks a machine description and returns it in normal form: every field
// present, defaults filled in as the simulated machine has them after a
// reset, pasteboard data as Buffers, elements in the shape the scripting API
// takes. The format is described in examples/machines/README.md.
const c = require('./checks');

const PERMISSION_KINDS = ['systemAudio', 'screenRecording', 'accessibility'];
const CONSENT_ANSWERS = ['allowed', 'denied', 'not-determined'];
const CONSENT_FRAMEWORKS = ['present', 'absent', 'no-preflight', 'no-request'];
const REQUEST_MODES = ['at-once', 'delayed', 'held', 'never'];
const ACTIVATION_POLICIES = ['regular', 'accessory', 'prohibited'];

const ELEMENT_KEYS = [
  'title', 'role', 'description', 'identifier', 'value', 'url', 'position', 'size', 'latency', 'children',
];

function optionalText(value, path) {
  return c.optional(value, null, () => (value === null ? null : c.string(value, path)));
}

// Windows are level 1, their children level 2 and so on; the simulated
// machine takes at most this many levels.
const MAX_ELEMENT_DEPTH = 256;

function element(value, path, depth) {
  c.object(value, path, ELEMENT_KEYS);
  const out = {};
  for (const key of ['title', 'role', 'description', 'identifier', 'value']) {
    if (value[key] !== undefined) out[key] = c.string(value[key], c.join(path, key));
  }
  if (value.url !== undefined) out.document = { url: c.string(value.url, c.join(path, 'url')) };
  if (value.position !== undefined) out.position = c.pair(value.position, c.join(path, 'position'));
  if (value.size !== undefined) out.size = c.pair(value.size, c.join(path, 'size'));
  if (value.latency !== undefined) out.latency = c.nonNegativeNumber(value.latency, c.join(path, 'latency'));
  if (value.children !== undefined) out.children = elements(value.children, c.join(path, 'children'), depth);
  return out;
}

// The elements one level below `depth` (0: an application's windows).
function elements(value, path, depth = 0) {
  c.array(value, path);
  if (depth >= MAX_ELEMENT_DEPTH) c.fail(path, `elements nested more than ${MAX_ELEMENT_DEPTH} levels deep`);
  return value.map((item, i) => element(item, c.at(path, i), depth + 1));
}

function process(value, path) {
  c.object(value, path, ['pid', 'bundleId', 'input', 'output', 'parentPid', 'responsiblePid']);
  const optionalPid = (name) => c.optional(value[name], null, () => c.uint32(value[name], c.join(path, name)));
  return {
    pid: c.uint32(value.pid, c.join(path, 'pid')),
    bundleId: optionalText(value.bundleId, c.join(path, 'bundleId')),
    input: c.optional(value.input, false, () => c.boolean(value.input, c.join(path, 'input'))),
    output: c.optional(value.output, false, () => c.boolean(value.output, c.join(path, 'output'))),
    parentPid: optionalPid('parentPid'),
    responsiblePid: optionalPid('responsiblePid'),
  };
}

// A change to a process: only the fields given are changed.
function processChange(value, path) {
  c.object(value, path, ['pid', 'bundleId', 'input', 'output']);
  const out = { pid: c.uint32(value.pid, c.join(path, 'pid')) };
  if (value.bundleId !== undefined) out.bundleId = optionalText(value.bundleId, c.join(path, 'bundleId'));
  if (value.input !== undefined) out.input = c.boolean(value.input, c.join(path, 'input'));
  if (value.output !== undefined) out.output = c.boolean(value.output, c.join(path, 'output'));
  return out;
}

function device(value, path) {
  c.object(value, path, ['inputStreams', 'runningSomewhere']);
  return {
    inputStreams: c.optional(value.inputStreams, 0, () => c.uint32(value.inputStreams, c.join(path, 'inputStreams'))),
    runningSomewhere: c.optional(value.runningSomewhere, false, () =>
      c.boolean(value.runningSomewhere, c.join(path, 'runningSomewhere')),
    ),
  };
}

function application(value, path) {
  c.object(value, path, ['pid', 'bundleId', 'name', 'activationPolicy', 'windows', 'treeOnRequest']);
  return {
    pid: c.uint32(value.pid, c.join(path, 'pid')),
    bundleId: optionalText(value.bundleId, c.join(path, 'bundleId')),
    name: optionalText(value.name, c.join(path, 'name')),
    activationPolicy: c.optional(value.activationPolicy, 'regular', () =>
      c.oneOf(value.activationPolicy, c.join(path, 'activationPolicy'), ACTIVATION_POLICIES),
    ),
    // null: the application has no accessibility elements at all.
    windows: c.optional(value.windows, null, () => elements(value.windows, c.join(path, 'windows'))),
    // Chromium and Electron: no content below the windows until asked for.
    treeOnRequest: c.optional(value.treeOnRequest, false, () =>
      c.boolean(value.treeOnRequest, c.join(path, 'treeOnRequest')),
    ),
  };
}

function applicationWindows(value, path) {
  c.object(value, path, ['pid', 'windows']);
  return { pid: c.uint32(value.pid, c.join(path, 'pid')), windows: elements(value.windows, c.join(path, 'windows')) };
}

const HEX = /^(?:[0-9a-fA-F]{2})*$/;
const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

function pasteboardItem(value, path) {
  c.object(value, path, ['format', 'text', 'hex', 'base64']);
  const format = c.nonEmptyString(value.format, c.join(path, 'format'));
  const given = ['text', 'hex', 'base64'].filter((key) => value[key] !== undefined);
  if (given.length > 1) c.fail(path, `give at most one of text, hex, base64 (found ${given.join(', ')})`);
  const [kind] = given;
  if (kind === undefined) return { format, data: null }; // declared without data
  const text = c.string(value[kind], c.join(path, kind));
  if (kind === 'hex' && !HEX.test(text)) c.fail(c.join(path, kind), 'expected pairs of hexadecimal digits');
  if (kind === 'base64' && !BASE64.test(text)) c.fail(c.join(path, kind), 'expected base64 text');
  return { format, data: Buffer.from(text, kind === 'text' ? 'utf8' : kind) };
}

function pasteboard(value, path) {
  c.object(value, path, ['items', 'changeCount', 'refusedFormats']);
  const itemsPath = c.join(path, 'items');
  const refusedPath = c.join(path, 'refusedFormats');
  return {
    items: c.optional(value.items, [], () => c.array(value.items, itemsPath).map((v, i) => pasteboardItem(v, c.at(itemsPath, i)))),
    changeCount: c.optional(value.changeCount, null, () => c.safeInteger(value.changeCount, c.join(path, 'changeCount'))),
    // Formats the pasteboard declares but will not store data for.
    refusedFormats: c.optional(value.refusedFormats, [], () =>
      c.array(value.refusedFormats, refusedPath).map((v, i) => c.nonEmptyString(v, c.at(refusedPath, i))),
    ),
  };
}

function accessibility(value, path) {
  c.object(value, path, ['trusted', 'trustedOnPrompt']);
  return {
    trusted: c.optional(value.trusted, false, () => c.boolean(value.trusted, c.join(path, 'trusted'))),
    trustedOnPrompt: c.optional(value.trustedOnPrompt, false, () =>
      c.boolean(value.trustedOnPrompt, c.join(path, 'trustedOnPrompt')),
    ),
  };
}

function screenCapture(value, path) {
  c.object(value, path, ['allowed', 'allowedOnRequest']);
  return {
    allowed: c.optional(value.allowed, false, () => c.boolean(value.allowed, c.join(path, 'allowed'))),
    allowedOnRequest: c.optional(value.allowedOnRequest, false, () =>
      c.boolean(value.allowedOnRequest, c.join(path, 'allowedOnRequest')),
    ),
  };
}

function consent(value, path) {
  c.object(value, path, ['framework', 'answers', 'requests']);
  const answersPath = c.join(path, 'answers');
  const answers = c.optional(value.answers, {}, () => c.object(value.answers, answersPath, PERMISSION_KINDS));
  const requestsPath = c.join(path, 'requests');
  const requests = c.optional(value.requests, {}, () =>
    c.object(value.requests, requestsPath, ['mode', 'granted', 'delayMs']),
  );
  return {
    // null: whatever MACSIM_TCC_FRAMEWORK chooses (present when unset).
    framework: c.optional(value.framework, null, () =>
      c.oneOf(value.framework, c.join(path, 'framework'), CONSENT_FRAMEWORKS),
    ),
    answers: Object.fromEntries(
      PERMISSION_KINDS.map((kind) => [
        kind,
        c.optional(answers[kind], 'not-determined', () => c.oneOf(answers[kind], c.join(answersPath, kind), CONSENT_ANSWERS)),
      ]),
    ),
    requests: {
      mode: c.optional(requests.mode, 'delayed', () => c.oneOf(requests.mode, c.join(requestsPath, 'mode'), REQUEST_MODES)),
      granted: c.optional(requests.granted, false, () => c.boolean(requests.granted, c.join(requestsPath, 'granted'))),
      delayMs: c.optional(requests.delayMs, 0, () => c.uint32(requests.delayMs, c.join(requestsPath, 'delayMs'))),
    },
  };
}

function screenLock(value, path) {
  c.object(value, path, ['status']);
  return {
    // null: duskgate's environment decides (success when nothing is set).
    status: c.optional(value.status, null, () => {
      if (!Number.isInteger(value.status) || value.status < -2147483648 || value.status > 2147483647) {
        c.fail(c.join(path, 'status'), 'expected a 32-bit integer');
      }
      return value.status;
    }),
  };
}

// Timers take at most 2^31 - 1 ms (about 24.8 days); a longer delay would
// fire at once instead.
const MAX_TIMER_MS = 2147483647;

function timerDelay(value, path) {
  c.nonNegativeNumber(value, path);
  if (value > MAX_TIMER_MS) c.fail(path, `expected at most ${MAX_TIMER_MS} ms (the timer range)`);
  return value;
}

const STEP_ACTIONS = ['process', 'removeProcess', 'application', 'applicationWindows', 'removeApplication', 'pasteboard'];

// A timeline step. `pids` tracks which processes and applications exist at
// this point of the timeline, so that a step naming a missing one is caught
// here rather than ignored while the timeline plays.
function step(value, path, pids) {
  c.object(value, path, ['afterMs', 'note', ...STEP_ACTIONS]);
  const out = {
    afterMs: c.optional(value.afterMs, 0, () => timerDelay(value.afterMs, c.join(path, 'afterMs'))),
    note: c.optional(value.note, null, () => c.string(value.note, c.join(path, 'note'))),
  };
  const actions = STEP_ACTIONS.filter((key) => value[key] !== undefined);
  if (actions.length === 0) c.fail(path, `expected a change (one or more of: ${STEP_ACTIONS.join(', ')})`);
  const missing = (set, pid, field, what) => {
    if (!set.has(pid)) c.fail(c.join(path, field), `no ${what} with pid ${pid} at this point of the timeline`);
  };
  if (value.process !== undefined) {
    out.process = processChange(value.process, c.join(path, 'process'));
    pids.processes.add(out.process.pid);
  }
  if (value.removeProcess !== undefined) {
    out.removeProcess = c.uint32(value.removeProcess, c.join(path, 'removeProcess'));
    missing(pids.processes, out.removeProcess, 'removeProcess', 'process');
    pids.processes.delete(out.removeProcess);
  }
  if (value.application !== undefined) {
    out.application = application(value.application, c.join(path, 'application'));
    pids.applications.add(out.application.pid);
  }
  if (value.applicationWindows !== undefined) {
    out.applicationWindows = applicationWindows(value.applicationWindows, c.join(path, 'applicationWindows'));
    missing(pids.applications, out.applicationWindows.pid, 'applicationWindows.pid', 'application');
  }
  if (value.removeApplication !== undefined) {
    out.removeApplication = c.uint32(value.removeApplication, c.join(path, 'removeApplication'));
    missing(pids.applications, out.removeApplication, 'removeApplication', 'application');
    pids.applications.delete(out.removeApplication);
  }
  if (value.pasteboard !== undefined) out.pasteboard = pasteboard(value.pasteboard, c.join(path, 'pasteboard'));
  return out;
}

// An optional section: absent means all its defaults (null is not absent).
function section(value) {
  return value === undefined ? {} : value;
}

function uniquePids(list, path) {
  const first = new Map();
  list.forEach((item, i) => {
    if (first.has(item.pid)) c.fail(c.join(c.at(path, i), 'pid'), `duplicates ${path}[${first.get(item.pid)}].pid`);
    first.set(item.pid, i);
  });
  return new Set(first.keys());
}

const TOP_KEYS = [
  'description', 'processListSupported', 'processes', 'devices', 'applications', 'accessibility',
  'screenCapture', 'consent', 'pasteboard', 'screenLock', 'timeline',
];

function validateMachine(value) {
  c.object(value, '', TOP_KEYS);
  const list = (key, check) => c.optional(value[key], [], () => c.array(value[key], key).map((v, i) => check(v, c.at(key, i))));
  const processes = list('processes', process);
  const applications = list('applications', application);
  const pids = { processes: uniquePids(processes, 'processes'), applications: uniquePids(applications, 'applications') };
  return {
    description: c.optional(value.description, null, () => c.string(value.description, 'description')),
    processListSupported: c.optional(value.processListSupported, true, () =>
      c.boolean(value.processListSupported, 'processListSupported'),
    ),
    processes,
    devices: list('devices', device),
    applications,
    accessibility: accessibility(section(value.accessibility), 'accessibility'),
    screenCapture: screenCapture(section(value.screenCapture), 'screenCapture'),
    consent: consent(section(value.consent), 'consent'),
    pasteboard: pasteboard(section(value.pasteboard), 'pasteboard'),
    screenLock: screenLock(section(value.screenLock), 'screenLock'),
    timeline: list('timeline', (v, path) => step(v, path, pids)),
  };
}

// A change applied to a loaded machine, checked like a timeline step against
// the processes and applications the machine has now.
function validateChange(value, pids, path = 'change') {
  return step(value, path, { processes: new Set(pids.processes), applications: new Set(pids.applications) });
}

module.exports = { validateMachine, validateChange, PERMISSION_KINDS };
