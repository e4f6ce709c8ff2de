'use strict';
// Machine descriptions: checking, loading onto the simulated machine, changes
// and timelines, as the modules then see the machine.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { presence, macsim } = require('./helpers/env');
const pastebay = require('../../lib/pastebay.js');
const { loadMachine, readMachineFile, validateMachine, MachineDescriptionError } = require('../../lib/machine.js');

const EXAMPLE = path.join(__dirname, '..', '..', 'examples', 'machines', 'meeting.json');

function tempFile(name, text) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'machine-')), name);
  fs.writeFileSync(file, text);
  return file;
}

test('a bad field is reported by its path, and the machine is left untouched', () => {
  const cases = [
    [[], 'machine description: expected an object'],
    [{ processes: [{ pid: 1 }, { pid: 2 }, { pid: -1 }] }, 'processes[2].pid: expected an unsigned 32-bit integer'],
    [{ processes: [{ pid: 2 ** 32 }] }, 'processes[0].pid: expected an unsigned 32-bit integer'],
    [{ processes: [{ pid: 1.5 }] }, 'processes[0].pid: expected an unsigned 32-bit integer'],
    [{ processes: [{ pid: 7, inptu: true }] }, 'processes[0].inptu: unknown field (expected one of: pid, bundleId, input, output, parentPid, responsiblePid)'],
    [{ processes: [{ pid: 7, parentPid: -1 }] }, 'processes[0].parentPid: expected an unsigned 32-bit integer'],
    [{ processes: [{ pid: 7, responsiblePid: 'x' }] }, 'processes[0].responsiblePid: expected an unsigned 32-bit integer'],
    [{ processes: [{ pid: 7, input: 'yes' }] }, 'processes[0].input: expected true or false'],
    [{ processes: [{ pid: 7 }, { pid: 7 }] }, 'processes[1].pid: duplicates processes[0].pid'],
    [{ processes: {} }, 'processes: expected an array'],
    [{ devices: [{ inputStreams: -1 }] }, 'devices[0].inputStreams: expected an unsigned 32-bit integer'],
    [{ applications: [{ pid: 1, activationPolicy: 'background' }] },
      'applications[0].activationPolicy: expected one of: "regular", "accessory", "prohibited"'],
    [{ applications: [{ pid: 1, windows: [{ title: 'a', children: [{ role: 'AXButton', size: [1] }] }] }] },
      'applications[0].windows[0].children[0].size: expected an array of two finite numbers'],
    [{ applications: [{ pid: 1, windows: [{ children: [{ latency: -1 }] }] }] },
      'applications[0].windows[0].children[0].latency: expected a finite number >= 0'],
    [{ applications: [{ pid: 1, windows: [{ name: 'x' }] }] },
      'applications[0].windows[0].name: unknown field (expected one of: title, role, description, identifier, value, url, position, size, latency, children)'],
    [{ accessibility: null }, 'accessibility: expected an object'],
    [{ accessibility: { trusted: 1 } }, 'accessibility.trusted: expected true or false'],
    [{ consent: { answers: { systemAudio: 'granted' } } },
      'consent.answers.systemAudio: expected one of: "allowed", "denied", "not-determined"'],
    [{ consent: { answers: { camera: 'allowed' } } },
      'consent.answers.camera: unknown field (expected one of: systemAudio, screenRecording, accessibility)'],
    [{ consent: { requests: { mode: 'later' } } },
      'consent.requests.mode: expected one of: "at-once", "delayed", "held", "never"'],
    [{ consent: { framework: 'gone' } },
      'consent.framework: expected one of: "present", "absent", "no-preflight", "no-request"'],
    [{ pasteboard: { items: [{ format: '' }] } }, 'pasteboard.items[0].format: expected a non-empty string'],
    [{ pasteboard: { items: [{ format: 'a', hex: 'abc' }] } }, 'pasteboard.items[0].hex: expected pairs of hexadecimal digits'],
    [{ pasteboard: { items: [{ format: 'a', base64: 'a$==' }] } }, 'pasteboard.items[0].base64: expected base64 text'],
    [{ pasteboard: { items: [{ format: 'a', text: 'x', hex: '00' }] } },
      'pasteboard.items[0]: give at most one of text, hex, base64 (found text, hex)'],
    [{ pasteboard: { changeCount: 1.5 } }, 'pasteboard.changeCount: expected an integer'],
    [{ screenLock: { status: 2 ** 31 } }, 'screenLock.status: expected a 32-bit integer'],
    [{ timeline: [{ afterMs: 5 }] },
      'timeline[0]: expected a change (one or more of: process, removeProcess, application, applicationWindows, removeApplication, pasteboard)'],
    [{ timeline: [{ afterMs: -5, removeProcess: 1 }] }, 'timeline[0].afterMs: expected a finite number >= 0'],
    [{ processes: [{ pid: 3 }], timeline: [{ removeProcess: 3 }, { removeProcess: 3 }] },
      'timeline[1].removeProcess: no process with pid 3 at this point of the timeline'],
    [{ timeline: [{ applicationWindows: { pid: 9, windows: [] } }] },
      'timeline[0].applicationWindows.pid: no application with pid 9 at this point of the timeline'],
    [{ colour: 'blue' }, 'colour: unknown field (expected one of: description, processListSupported, processes, devices, applications, accessibility, screenCapture, consent, pasteboard, screenLock, timeline)'],
  ];
  macsim.reset();
  const kept = macsim.addProcess({ pid: 99, bundleId: 'com.example.kept', output: true });
  for (const [description, message] of cases) {
    assert.throws(() => loadMachine(description), (error) => {
      assert.ok(error instanceof MachineDescriptionError, message);
      assert.equal(error.message, message);
      assert.equal(error.code, 'QUORVEL_BAD_MACHINE');
      return true;
    });
  }
  assert.deepEqual(presence.snapshot().map((a) => a.processId), [99], 'no reset before the description was checked');
  assert.ok(kept > 0);
});

test('file problems name the file; field problems name the file and the field', () => {
  const missing = path.join(os.tmpdir(), 'no-such-dir-quorvel', 'machine.json');
  assert.throws(() => readMachineFile(missing), { message: `${missing}: cannot read the file (ENOENT)`, path: null });
  const broken = tempFile('broken.json', '{ "processes": [ }');
  assert.throws(() => readMachineFile(broken), (error) => {
    assert.match(error.message, new RegExp(`^${broken.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}: not valid JSON \\(`));
    return error instanceof MachineDescriptionError;
  });
  const bad = tempFile('bad.json', JSON.stringify({ processes: [{ pid: 'x' }] }));
  assert.throws(() => loadMachine(bad), {
    name: 'MachineDescriptionError',
    message: `${bad}: processes[0].pid: expected an unsigned 32-bit integer`,
    path: 'processes[0].pid',
    file: bad,
  });
});

test('defaults are the machine as a reset leaves it', () => {
  const machine = validateMachine({});
  assert.deepEqual(machine, {
    description: null,
    processListSupported: true,
    processes: [],
    devices: [],
    applications: [],
    accessibility: { trusted: false, trustedOnPrompt: false },
    screenCapture: { allowed: false, allowedOnRequest: false },
    consent: {
      framework: null,
      answers: { systemAudio: 'not-determined', screenRecording: 'not-determined', accessibility: 'not-determined' },
      requests: { mode: 'delayed', granted: false, delayMs: 0 },
    },
    pasteboard: { items: [], changeCount: null, refusedFormats: [] },
    screenLock: { status: null },
    timeline: [],
  });
  macsim.reset();
  macsim.addProcess({ pid: 5, input: true });
  pastebay.write([{ format: 'a', data: Buffer.from('x') }]);
  loadMachine({});
  assert.deepEqual(presence.snapshot(), []);
  assert.deepEqual(pastebay.formats(), []);
  assert.equal(pastebay.changeCounter(), 0);
  assert.equal(presence.getPermissionStatus('accessibility'), 'not-determined');
});

test('a loaded description is what the modules see', async () => {
  loadMachine({
    processes: [
      { pid: 4242, bundleId: 'com.example.confero', input: true, output: true },
      { pid: 3131, bundleId: 'com.example.wavebrowser', output: true },
      { pid: 12, bundleId: null, input: true },
      { pid: 77, bundleId: 'com.example.idle' },
    ],
    applications: [
      { pid: 4242, bundleId: 'com.example.confero', name: 'Confero',
        windows: [{ title: 'Meeting: Sync', url: 'https://meet.example/s', position: [1, 2], size: [3, 4],
          children: [{ role: 'AXButton', title: 'Leave', identifier: 'leave', value: 'on',
            children: [{ role: 'AXImage', description: 'icon' }] }] }] },
      { pid: 20, name: 'Nameless' },
      { pid: 21, bundleId: 'com.example.menu', activationPolicy: 'accessory' },
    ],
    accessibility: { trusted: true },
    screenCapture: { allowed: true },
    consent: { answers: { systemAudio: 'denied' } },
    pasteboard: { items: [{ format: 'public.utf8-plain-text', text: 'caf\u00e9' }, { format: 'bin', hex: '00ff' },
      { format: 'b64', base64: 'aGk=' }, { format: 'declared' }], changeCount: 41 },
  });
  assert.deepEqual(presence.snapshot(), [
    { processId: 12, processName: '', inputActive: true, outputActive: false },
    { processId: 3131, processName: 'com.example.wavebrowser', inputActive: false, outputActive: true },
    { processId: 4242, processName: 'com.example.confero', inputActive: true, outputActive: true },
  ]);
  assert.deepEqual(presence.getRunningApps(), [
    { processId: 4242, processName: 'com.example.confero' },
    { processId: 20, processName: 'Nameless' },
  ]);
  assert.deepEqual(await presence.getWindows([4242, 20]), [
    { processId: 4242, title: 'Meeting: Sync', url: 'https://meet.example/s' },
  ]);
  assert.deepEqual(await presence.getAccessibilityTree(4242, { includeValues: true, expandWindowTitlePrefixes: ['Meeting'] }), [
    { title: 'Meeting: Sync', frame: [1, 2, 3, 4], nodes: [
      { depth: 0, role: 'AXButton', title: 'Leave', value: 'on', identifier: 'leave' },
      { depth: 1, role: 'AXImage', name: 'icon' },
    ] },
  ]);
  assert.equal(presence.getPermissionStatus('accessibility'), 'granted');
  assert.equal(presence.getPermissionStatus('screenRecording'), 'granted');
  assert.equal(presence.getPermissionStatus('systemAudio'), 'denied');
  // With the legacy alias a Mac lists beside plain text.
  assert.deepEqual(pastebay.formats(), ['public.utf8-plain-text', 'NSStringPboardType', 'bin', 'b64', 'declared']);
  assert.equal(pastebay.read('public.utf8-plain-text').toString(), 'caf\u00e9');
  assert.deepEqual([...pastebay.read('bin')], [0, 255]);
  assert.equal(pastebay.read('b64').toString(), 'hi');
  assert.equal(pastebay.read('declared').length, 0);
  assert.equal(pastebay.changeCounter(), 41);
});

test('consent request behaviour, the framework and refused formats come from the description', async () => {
  loadMachine({
    consent: { answers: { systemAudio: 'allowed' }, requests: { mode: 'held' } },
    pasteboard: { refusedFormats: ['public.png'] },
  });
  const asked = presence.requestPermission('systemAudio');
  assert.equal(macsim.pendingConsentRequestCount(), 1);
  macsim.answerHeldConsentRequests(true);
  assert.equal(await asked, 'granted');
  assert.throws(() => pastebay.write([{ format: 'public.png', data: Buffer.from('png') }]), {
    message: 'Pasteboard did not store format: public.png',
  });
  assert.deepEqual(pastebay.formats(), ['public.png', 'Apple PNG pasteboard type']);
  assert.equal(pastebay.read('public.png').length, 0);

  loadMachine({ consent: { framework: 'no-request' } });
  assert.equal(macsim.consentFramework(), 'no-request');
  loadMachine({});
  assert.equal(macsim.consentFramework(), process.env.MACSIM_TCC_FRAMEWORK ?? 'present');
});

test('changes add, change and remove processes and applications by pid', async () => {
  const machine = loadMachine({
    processes: [{ pid: 10, bundleId: 'com.example.a' }],
    applications: [{ pid: 10, bundleId: 'com.example.a', windows: [{ title: 'One' }] }],
    accessibility: { trusted: true },
  });
  const object = machine.processObject(10);
  assert.equal(typeof object, 'number');
  assert.equal(machine.processObject(11), undefined);

  machine.change({ process: { pid: 10, input: true } });
  machine.change({ process: { pid: 11, output: true } });
  assert.deepEqual(presence.snapshot(), [
    { processId: 10, processName: 'com.example.a', inputActive: true, outputActive: false },
    { processId: 11, processName: '', inputActive: false, outputActive: true },
  ]);
  machine.change({ process: { pid: 10, bundleId: 'com.example.renamed' }, removeProcess: 11 });
  assert.deepEqual(presence.snapshot(), [
    { processId: 10, processName: 'com.example.renamed', inputActive: true, outputActive: false },
  ]);
  assert.equal(machine.processObject(10), object, 'a change keeps the process object');

  machine.change({ applicationWindows: { pid: 10, windows: [{ title: 'Two' }] } });
  assert.deepEqual(await presence.getWindows([10]), [{ processId: 10, title: 'Two' }]);
  machine.change({ application: { pid: 10, bundleId: 'com.example.b' } });
  assert.deepEqual(presence.getRunningApps(), [{ processId: 10, processName: 'com.example.b' }]);
  assert.deepEqual(await presence.getWindows([10]), [], 'a replaced application without windows has none');
  machine.change({ removeApplication: 10 });
  assert.deepEqual(presence.getRunningApps(), []);

  assert.throws(() => machine.change({ removeProcess: 11 }), {
    message: 'change.removeProcess: no process with pid 11 at this point of the timeline',
  });
  assert.throws(() => machine.change({ removeApplication: 10 }), {
    message: 'change.removeApplication: no application with pid 10 at this point of the timeline',
  });
  machine.change({ pasteboard: { items: [{ format: 'a', text: 'x' }] } });
  const count = pastebay.changeCounter();
  machine.change({ pasteboard: {} });
  assert.deepEqual(pastebay.formats(), [], 'an empty pasteboard change empties it');
  assert.ok(pastebay.changeCounter() > count);
});

test('the timeline plays in order, each step after its delay, and stops on abort', async () => {
  const machine = loadMachine({
    processes: [{ pid: 1 }],
    timeline: [
      { afterMs: 30, note: 'one', process: { pid: 1, input: true } },
      { afterMs: 30, note: 'two', process: { pid: 2, output: true } },
      { note: 'three', removeProcess: 1 },
    ],
  });
  const seen = [];
  const before = [];
  const started = Date.now();
  await machine.play({
    beforeStep: async (step, index) => {
      before.push([index, presence.snapshot().length]);
    },
    onStep: (step, index) => seen.push([index, step.note, presence.snapshot().map((a) => a.processId)]),
  });
  assert.ok(Date.now() - started >= 60);
  assert.deepEqual(before, [[0, 0], [1, 1], [2, 2]]);
  assert.deepEqual(seen, [[0, 'one', [1]], [1, 'two', [1, 2]], [2, 'three', [2]]]);

  const again = loadMachine({ processes: [{ pid: 1 }], timeline: [{ afterMs: 10000, removeProcess: 1 }] });
  const abort = new AbortController();
  const playing = again.play({ signal: abort.signal });
  abort.abort();
  await assert.rejects(playing, { name: 'AbortError' });
  assert.equal(again.processObject(1) !== undefined, true, 'the aborted step was not applied');
});

test('the example machine is valid and plays to a quiet machine', async () => {
  const machine = loadMachine(EXAMPLE);
  assert.ok(machine.description.timeline.length >= 4);
  await machine.play();
  assert.deepEqual(presence.snapshot(), []);
  assert.deepEqual(await presence.getWindows([4242]), [{ processId: 4242, title: 'Confero' }]);
});

test('advanceTo shows a moment of the timeline; play goes on from there', async () => {
  const machine = loadMachine({
    processes: [{ pid: 1 }],
    timeline: [
      { afterMs: 100, process: { pid: 1, input: true } },
      { afterMs: 100, process: { pid: 2, output: true } },
      { afterMs: 50, removeProcess: 1 },
    ],
  });
  const pids = () => presence.snapshot().map((a) => a.processId);
  machine.advanceTo(99);
  assert.deepEqual(pids(), []);
  machine.advanceTo(200);
  assert.deepEqual(pids(), [1, 2], 'a step due exactly then is applied');
  assert.equal(machine.now, 200);
  machine.advanceTo(10);
  assert.equal(machine.now, 200, 'a moment already passed changes nothing');
  assert.deepEqual(pids(), [1, 2]);

  const played = [];
  const started = Date.now();
  await machine.play({ onStep: (step, index) => played.push(index) });
  assert.deepEqual(played, [2], 'only the steps still to come');
  assert.ok(Date.now() - started >= 45, 'after what was left of its delay');
  assert.deepEqual(pids(), [2]);
  await machine.play();
  assert.deepEqual(played, [2], 'a finished timeline plays nothing more');

  for (const bad of [-1, Number.NaN, Infinity, '5']) {
    assert.throws(() => machine.advanceTo(bad), RangeError, String(bad));
  }
});

// An application whose one window nests `levels` elements in all.
function nestedApplication(levels) {
  let element = { title: `level ${levels}` };
  for (let level = levels - 1; level >= 1; level -= 1) element = { title: `level ${level}`, children: [element] };
  return { pid: 5, windows: [element] };
}

test('elements nest at most 256 levels deep; deeper is a bad description naming the field', () => {
  const machine = loadMachine({ applications: [nestedApplication(256)] });
  assert.equal(machine.description.applications[0].windows.length, 1);

  const path256 = `applications[0].windows[0]${'.children[0]'.repeat(255)}.children`;
  for (const levels of [257, 100000]) {
    assert.throws(() => validateMachine({ applications: [nestedApplication(levels)] }), {
      name: 'MachineDescriptionError',
      path: path256,
      problem: 'elements nested more than 256 levels deep',
    });
  }
});

test("macsim's scripting API takes 256 levels and refuses deeper trees with a TypeError, in a worker too", () => {
  const script = `
    const macsim = require(${JSON.stringify(require.resolve('../../lib/macsim.js'))});
    function nested(levels) {
      let element = { title: 'leaf' };
      for (let i = 1; i < levels; i += 1) element = { children: [element] };
      return { windows: [element] };
    }
    const outcome = (levels) => {
      try { macsim.setAccessibilityApplication(5, nested(levels)); return 'set'; }
      catch (error) {
        const [path, problem] = error.message.split(': ');
        return [error.constructor.name, path.startsWith('application.windows[0].children[0]') ? 'path' : path, problem].join(': ');
      }
    };
    console.log(JSON.stringify([256, 257, 3000, 100000].map(outcome)));
  `;
  const file = tempFile('nested.js', script);
  for (const runner of [[file], ['-e', `new (require('node:worker_threads').Worker)(${JSON.stringify(file)})`]]) {
    const result = spawnSync(process.execPath, runner, { encoding: 'utf8', timeout: 60000 });
    assert.equal(result.signal, null, result.stderr);
    assert.equal(result.status, 0, result.stderr);
    const refused = 'TypeError: path: elements nested more than 256 levels deep';
    assert.deepEqual(JSON.parse(result.stdout), ['set', refused, refused, refused], runner.join(' '));
  }
});

test('a timeline delay beyond the timer range is refused', () => {
  const step = (afterMs) => ({ timeline: [{ afterMs, process: { pid: 1, input: true } }] });
  assert.equal(validateMachine(step(2147483647)).timeline[0].afterMs, 2147483647);
  assert.throws(() => validateMachine(step(2147483648)), {
    path: 'timeline[0].afterMs',
    problem: 'expected at most 2147483647 ms (the timer range)',
  });
});

test('an application that builds its tree on request opens it to a reader that asks, and keeps it open across window changes', async () => {
  assert.throws(() => validateMachine({ applications: [{ pid: 1, treeOnRequest: 'yes' }] }), {
    message: 'applications[0].treeOnRequest: expected true or false',
  });
  const page = (title) => [{ title, children: [{ role: 'AXWebArea', children: [{ role: 'AXButton', title: 'Leave' }] }] }];
  const deep = { expandWindowTitlePrefixes: [''] };
  const machine = loadMachine({
    applications: [
      { pid: 20, bundleId: 'com.example.browser', treeOnRequest: true, windows: page('Sync') },
      { pid: 21, bundleId: 'com.example.native', windows: page('Notes') },
    ],
    accessibility: { trusted: true },
  });
  assert.deepEqual(await presence.getAccessibilityTree(20, deep), [{ title: 'Sync', nodes: [] }]);
  assert.equal((await presence.getAccessibilityTree(21, deep))[0].nodes.length, 2);
  assert.equal((await presence.getAccessibilityTree(20, { ...deep, enableWebContent: true }))[0].nodes.length, 2);

  machine.change({ applicationWindows: { pid: 20, windows: page('Sync 2') } });
  assert.equal((await presence.getAccessibilityTree(20, deep))[0].nodes.length, 2, 'still open');
  machine.change({ application: { pid: 20, bundleId: 'com.example.browser', treeOnRequest: true, windows: page('Again') } });
  assert.deepEqual(await presence.getAccessibilityTree(20, deep), [{ title: 'Again', nodes: [] }], 'relaunched: closed');
});
