'use strict';
// The example meeting detector: its decision rule, and the detector running
// on the live stream of the simulated machine.
const test = require('node:test');
const assert = require('node:assert/strict');
const { presence, waitFor } = require('./helpers/env');
const { loadMachine } = require('../../lib/machine.js');
const { MeetingDetector, decide } = require('../../examples/meeting-detector.js');

const activity = (processId, processName, inputActive, outputActive) => ({ processId, processName, inputActive, outputActive });
const CALL = activity(4242, 'com.example.confero', true, true);
const MUSIC = activity(3131, 'com.example.wavebrowser', false, true);
const DICTATION = activity(808, 'com.example.dictate', true, false);

test('decide: a capturing process with a meeting-like window title is a meeting', () => {
  const cases = [
    { name: 'nothing', activity: [], windows: [], inMeeting: false, reason: 'no audio activity' },
    {
      name: 'music only',
      activity: [MUSIC],
      windows: [],
      inMeeting: false,
      reason: 'only audio output (com.example.wavebrowser (3131))',
    },
    {
      name: 'microphone without a meeting window',
      activity: [CALL, MUSIC],
      windows: [{ processId: 4242, title: 'Confero' }],
      inMeeting: false,
      reason: 'com.example.confero (4242) captures the microphone, but shows no meeting window',
    },
    {
      name: 'meeting window of a process that does not capture',
      activity: [DICTATION, MUSIC],
      windows: [{ processId: 3131, title: 'Weekly meeting recording' }],
      inMeeting: false,
      reason: 'com.example.dictate (808) captures the microphone, but shows no meeting window',
    },
    {
      name: 'titles unreadable',
      activity: [CALL],
      windows: null,
      inMeeting: false,
      reason: 'com.example.confero (4242) captures the microphone, but window titles cannot be read',
    },
    {
      name: 'meeting window',
      activity: [MUSIC, CALL],
      windows: [
        { processId: 4242, title: 'Confero' },
        { processId: 4242, title: 'Meeting: Weekly sync', url: 'https://meet.example/w' },
      ],
      inMeeting: true,
      reason: 'com.example.confero (4242) captures the microphone and shows "Meeting: Weekly sync"',
      extra: { signal: 'title', processId: 4242, processName: 'com.example.confero', windowTitle: 'Meeting: Weekly sync', url: 'https://meet.example/w' },
    },
    {
      name: 'a call title, any case',
      activity: [activity(9, '', true, false)],
      windows: [{ processId: 9, title: 'Team HUDDLE' }],
      inMeeting: true,
      reason: 'process 9 captures the microphone and shows "Team HUDDLE"',
      extra: { signal: 'title', processId: 9, processName: '', windowTitle: 'Team HUDDLE' },
    },
    {
      name: 'a word that only contains "call"',
      activity: [CALL],
      windows: [{ processId: 4242, title: 'Recall list' }],
      inMeeting: false,
      reason: 'com.example.confero (4242) captures the microphone, but shows no meeting window',
    },
  ];
  for (const { name, activity: list, windows, inMeeting, reason, extra = {} } of cases) {
    assert.deepEqual(decide(list, windows), { inMeeting, ...extra, reason }, name);
  }
});

test('decide: a helper\'s microphone counts for the windows of the application it belongs to', () => {
  const BROWSER = { processId: 500, processName: 'com.example.browser' };
  const HELPER = activity(700, 'com.example.browser.audio', true, true);
  const owners = new Map([[700, BROWSER], [4242, { processId: 4242, processName: 'com.example.confero' }]]);
  const meetingTab = { processId: 500, title: 'Weekly sync \u2013 Meeting - Browser', url: 'http://127.0.0.1:8080/' };
  const cases = [
    {
      name: 'the application shows the meeting',
      activity: [HELPER],
      windows: [meetingTab],
      expected: {
        inMeeting: true,
        signal: 'title',
        processId: 500,
        processName: 'com.example.browser',
        helperProcessId: 700,
        helperProcessName: 'com.example.browser.audio',
        windowTitle: meetingTab.title,
        url: meetingTab.url,
        reason: `com.example.browser (500) through com.example.browser.audio (700) captures the microphone and shows "${meetingTab.title}"`,
      },
    },
    {
      name: 'a window of the helper\'s own id does not count once it has an application',
      activity: [HELPER],
      windows: [{ processId: 700, title: 'Meeting' }],
      expected: {
        inMeeting: false,
        reason: 'com.example.browser (500) through com.example.browser.audio (700) captures the microphone, but shows no meeting window',
      },
    },
    {
      name: 'an application that is its own owner is named as before',
      activity: [CALL],
      windows: [{ processId: 4242, title: 'Meeting: Sync' }],
      expected: {
        inMeeting: true,
        signal: 'title',
        processId: 4242,
        processName: 'com.example.confero',
        windowTitle: 'Meeting: Sync',
        reason: 'com.example.confero (4242) captures the microphone and shows "Meeting: Sync"',
      },
    },
    {
      name: 'titles unreadable',
      activity: [HELPER],
      windows: null,
      expected: {
        inMeeting: false,
        reason: 'com.example.browser (500) through com.example.browser.audio (700) captures the microphone, but window titles cannot be read',
      },
    },
  ];
  for (const { name, activity: list, windows, expected } of cases) {
    assert.deepEqual(decide(list, windows, { owners }), expected, name);
  }
});

test('decide: patterns and ignored processes are the caller\'s to choose', () => {
  const windows = [{ processId: 4242, title: 'Sprint review' }];
  assert.equal(decide([CALL], windows).inMeeting, false);
  assert.equal(decide([CALL], windows, { titlePatterns: [/review/i] }).inMeeting, true);
  // An ignored process's microphone does not count; its output is still reported.
  assert.deepEqual(decide([CALL], [{ processId: 4242, title: 'Meeting' }], { ignoreProcessNames: ['com.example.confero'] }), {
    inMeeting: false,
    reason: 'only audio output (com.example.confero (4242))',
  });
});

test('on the live stream: a meeting starts with its window, a window-only change is polled, stop ends the stream', async () => {
  const machine = loadMachine({
    processes: [{ pid: 4242, bundleId: 'com.example.confero' }, { pid: 3131, bundleId: 'com.example.wavebrowser' }],
    applications: [{ pid: 4242, bundleId: 'com.example.confero', windows: [{ title: 'Confero' }] }],
    accessibility: { trusted: true },
  });
  const detector = new MeetingDetector(presence, { pollIntervalMs: 20 });
  const changes = [];
  const lists = [];
  detector.on('change', (decision) => changes.push(decision));
  detector.on('activity', (list) => lists.push(list));
  try {
    assert.equal(detector.start(), true);
    await waitFor(() => changes.length === 1, { what: 'the first decision' });
    assert.deepEqual(changes[0], { inMeeting: false, reason: 'no audio activity' });
    assert.deepEqual(lists, [[]]);

    machine.change({ process: { pid: 3131, output: true } });
    await waitFor(() => lists.length === 2, { what: 'music on the stream' });
    assert.equal((await detector.evaluate()).reason, 'only audio output (com.example.wavebrowser (3131))');

    machine.change({ process: { pid: 4242, input: true } });
    await waitFor(() => lists.length === 3, { what: 'the microphone on the stream' });
    // Evaluations run one after another: this one ends after the stream's own.
    assert.equal((await detector.evaluate()).inMeeting, false);
    assert.equal(changes.length, 1, 'a microphone alone changes nothing');

    // A window change makes no audio change: only the poll can see it.
    machine.change({ applicationWindows: { pid: 4242, windows: [{ title: 'Confero' }, { title: 'Meeting: Sync' }] } });
    await waitFor(() => changes.length === 2, { what: 'the meeting' });
    assert.deepEqual(changes[1], {
      inMeeting: true,
      signal: 'title',
      processId: 4242,
      processName: 'com.example.confero',
      windowTitle: 'Meeting: Sync',
      reason: 'com.example.confero (4242) captures the microphone and shows "Meeting: Sync"',
    });
    assert.equal(lists.length, 3);

    machine.change({ process: { pid: 4242, input: false } });
    await waitFor(() => changes.length === 3, { what: 'the end of the meeting' });
    assert.equal(changes[2].inMeeting, false);
  } finally {
    detector.stop();
  }

  // Stopped: the detector hears nothing more, while a new stream does.
  const heard = lists.length;
  const probe = [];
  assert.equal(presence.start((list) => probe.push(list)), true);
  try {
    machine.change({ process: { pid: 4242, input: true } });
    await waitFor(() => probe.some((list) => list.some((a) => a.processId === 4242)), { what: 'the probe stream' });
    assert.equal(lists.length, heard);
    assert.equal(changes.length, 3);
  } finally {
    presence.stop();
  }
});

test('on the live stream: a helper that captures, and one the system started, count for their application', async () => {
  const machine = loadMachine({
    processes: [
      { pid: 500, bundleId: 'com.example.browser' },
      { pid: 700, bundleId: 'com.example.browser.helper', parentPid: 500 },
      { pid: 701, bundleId: 'com.example.browser.xpc', responsiblePid: 500 },
    ],
    applications: [{ pid: 500, bundleId: 'com.example.browser', windows: [{ title: 'Weekly sync - Meeting' }] }],
    accessibility: { trusted: true },
  });
  const detector = new MeetingDetector(presence, { pollIntervalMs: 20 });
  const changes = [];
  detector.on('change', (decision) => changes.push(decision));
  try {
    assert.equal(detector.start(), true);
    await waitFor(() => changes.length === 1, { what: 'the first decision' });
    for (const [helper, name] of [[700, 'com.example.browser.helper'], [701, 'com.example.browser.xpc']]) {
      machine.change({ process: { pid: helper, input: true } });
      await waitFor(() => changes.at(-1).inMeeting, { what: `the meeting through ${helper}` });
      assert.deepEqual(changes.at(-1), {
        inMeeting: true,
        signal: 'title',
        processId: 500,
        processName: 'com.example.browser',
        helperProcessId: helper,
        helperProcessName: name,
        windowTitle: 'Weekly sync - Meeting',
        reason: `com.example.browser (500) through ${name} (${helper}) captures the microphone and shows "Weekly sync - Meeting"`,
      });
      machine.change({ process: { pid: helper, input: false } });
      await waitFor(() => !changes.at(-1).inMeeting, { what: `the end of the meeting through ${helper}` });
    }
  } finally {
    detector.stop();
  }
});

test('start returns false where there is no live activity, and nothing is decided', () => {
  loadMachine({ processListSupported: false });
  const detector = new MeetingDetector(presence);
  assert.equal(detector.start(), false);
  detector.stop();
  assert.deepEqual(detector.decision, { inMeeting: false, reason: 'not evaluated yet' });
});

test('decide: what shows a call, and which signal decided', () => {
  const capture = (processId, processName) => [activity(processId, processName, true, true)];
  const tree = (title, nodes) => [{ title, nodes: nodes.map(([role, nodeTitle, depth = 0]) => ({ role, title: nodeTitle, depth })) }];
  const cases = [
    // Titles that name a call, from real clients and web meetings.
    { name: 'a SIP address', list: capture(60, 'linphone-ish'), windows: [{ processId: 60, title: 'sip:bob@127.0.0.1:5060;transport=udp' }], signal: 'title' },
    { name: 'a calls window', list: capture(61, 'x'), windows: [{ processId: 61, title: 'Calls' }], signal: 'title' },
    { name: 'Google Meet', list: capture(62, 'x'), windows: [{ processId: 62, title: 'Meet \u2013 abc-defg-hij - Chromium' }], signal: 'title' },
    { name: 'Jitsi', list: capture(63, 'x'), windows: [{ processId: 63, title: 'Standup room | Jitsi Meet' }], signal: 'title' },
    { name: '"Meet" inside another word', list: capture(64, 'x'), windows: [{ processId: 64, title: 'Meetup notes' }], signal: undefined },
    // A meeting page, whatever its title.
    {
      name: 'a meeting address',
      list: capture(70, 'chromium'),
      windows: [{ processId: 70, title: 'Chromium', url: 'https://meet.google.com/abc-defg-hij?authuser=0' }],
      signal: 'url',
      reason: 'chromium (70) captures the microphone and shows the meeting page https://meet.google.com/abc-defg-hij?authuser=0',
    },
    { name: 'another page', list: capture(71, 'chromium'), windows: [{ processId: 71, title: 'Chromium', url: 'https://meet.google.com/' }], signal: undefined },
    // Communication applications, by Linux name or Mac bundle identifier (helpers included).
    {
      name: 'a SIP agent without windows',
      list: capture(80, 'baresip'),
      windows: [],
      signal: 'application',
      reason: 'baresip (80) captures the microphone and is a call client (baresip)',
    },
    { name: 'a Mac application', list: capture(81, 'us.zoom.xos'), windows: [{ processId: 81, title: 'Zoom Workplace' }], signal: 'application', windowTitle: 'Zoom Workplace' },
    { name: 'a Mac helper', list: capture(82, 'com.tinyspeck.slackmacgap.helper'), windows: [], signal: 'application' },
    { name: 'a name that only starts like one', list: capture(83, 'us.zoom.xosx'), windows: [], signal: undefined },
    // The tree, where neither tells.
    {
      name: 'a leave button',
      list: capture(90, 'com.example.confero'),
      windows: [{ processId: 90, title: 'Confero' }],
      trees: new Map([[90, tree('Confero', [['AXGroup', 'Controls'], ['AXButton', ' Leave call ', 1]])]]),
      signal: 'controls',
      windowTitle: 'Confero',
      reason: 'com.example.confero (90) captures the microphone and shows "Leave call" in "Confero"',
    },
    { name: 'a menu entry is no control', list: capture(91, 'x'), windows: [], trees: new Map([[91, tree('X', [['AXMenuItem', 'Disconnect']])]]), signal: undefined },
    { name: 'a button that only contains the word', list: capture(92, 'x'), windows: [], trees: new Map([[92, tree('X', [['AXButton', 'Leave feedback']])]]), signal: undefined },
    // Mumble keeps its microphone open: only its channel list shows a connection.
    { name: 'Mumble, no tree read', list: capture(95, 'mumble'), windows: [{ processId: 95, title: 'Mumble -- 1.3.4-4' }], signal: undefined },
    {
      name: 'Mumble, not connected',
      list: capture(95, 'mumble'),
      windows: [{ processId: 95, title: 'Mumble -- 1.3.4-4' }],
      trees: new Map([[95, tree('Mumble -- 1.3.4-4', [['AXOutline'], ['atspi:table-column-header', 'Name', 1], ['AXMenuItem', 'Disconnect'], ['AXButton', 'Disconnect']])]]),
      signal: undefined,
    },
    {
      name: 'Mumble, connected',
      list: capture(95, 'mumble'),
      windows: [{ processId: 95, title: 'Mumble -- 1.3.4-4' }],
      trees: new Map([[95, tree('Mumble -- 1.3.4-4', [['AXOutline'], ['atspi:table-column-header', 'Name', 1], ['AXCell', 'Root', 1]])]]),
      signal: 'controls',
      windowTitle: 'Mumble -- 1.3.4-4',
      reason: 'mumble (95) captures the microphone and shows channel "Root" in "Mumble -- 1.3.4-4"',
    },
    // The order: a title first, then an address, then the application.
    {
      name: 'every signal at once',
      list: capture(99, 'baresip'),
      windows: [{ processId: 99, title: 'baresip', url: 'https://meet.jit.si/x' }, { processId: 99, title: 'Call with Bo' }],
      signal: 'title',
      windowTitle: 'Call with Bo',
    },
  ];
  for (const { name, list, windows, trees, signal, windowTitle, reason } of cases) {
    const decision = decide(list, windows, { trees });
    assert.equal(decision.signal, signal, `${name}: ${decision.reason}`);
    assert.equal(decision.inMeeting, signal !== undefined, name);
    if (windowTitle !== undefined) assert.equal(decision.windowTitle, windowTitle, name);
    if (reason !== undefined) assert.equal(decision.reason, reason, name);
    if (signal === undefined) assert.match(decision.reason, /captures the microphone, but shows no meeting window$/, name);
  }
});

test('decide: the call applications and meeting pages are the caller\'s to extend or replace', () => {
  const { DEFAULT_CALL_APPS, DEFAULT_MEETING_URLS } = require('../../examples/meeting-detector.js');
  const softphone = [activity(5, 'oursoftphone', true, false)];
  assert.equal(decide(softphone, []).inMeeting, false);
  assert.equal(decide(softphone, [], { callApps: [...DEFAULT_CALL_APPS, { name: 'Ours', processNames: ['oursoftphone'] }] }).signal, 'application');
  assert.equal(decide([activity(6, 'baresip', true, false)], [], { callApps: [] }).inMeeting, false);
  const page = [{ processId: 7, title: 'Browser', url: 'https://talk.example/room/1' }];
  assert.equal(decide([activity(7, 'browser', true, false)], page).inMeeting, false);
  assert.equal(decide([activity(7, 'browser', true, false)], page, { meetingUrls: [...DEFAULT_MEETING_URLS, /^https:\/\/talk\.example\/room\//] }).signal, 'url');
});

test('on the live stream: a call shown only by its controls, a page address that comes later, the stream shared', async () => {
  const controls = [{ role: 'AXGroup', description: 'Call', children: [{ role: 'AXButton', title: 'Hang up' }] }];
  const machine = loadMachine({
    processes: [{ pid: 4242, bundleId: 'com.example.confero' }],
    applications: [{ pid: 4242, bundleId: 'com.example.confero', windows: [{ title: 'Confero' }] }],
    accessibility: { trusted: true },
  });
  const sharedStream = require('../../lib/shared-stream.js');
  const shared = [];
  const listener = (list) => shared.push(list);
  assert.equal(sharedStream.subscribe(listener), true);
  const detector = new MeetingDetector(presence, { pollIntervalMs: 20, treeIntervalMs: 0 });
  const changes = [];
  detector.on('change', (decision) => changes.push(decision));
  try {
    assert.equal(detector.start(), true);
    machine.change({ process: { pid: 4242, input: true } });
    await waitFor(() => detector.decision.reason.endsWith('shows no meeting window'), { what: 'the microphone alone' });

    // The window gains a hang-up button: only its tree tells.
    machine.change({ applicationWindows: { pid: 4242, windows: [{ title: 'Confero', children: controls }] } });
    await waitFor(() => changes.at(-1).inMeeting, { what: 'the call by its controls' });
    assert.deepEqual(changes.at(-1), {
      inMeeting: true,
      signal: 'controls',
      processId: 4242,
      processName: 'com.example.confero',
      windowTitle: 'Confero',
      reason: 'com.example.confero (4242) captures the microphone and shows "Hang up" in "Confero"',
    });

    // The same window, now with its page's address: a new decision.
    machine.change({ applicationWindows: { pid: 4242, windows: [{ title: 'Confero', url: 'https://meet.example/x', children: controls }] } });
    await waitFor(() => changes.at(-1).url === 'https://meet.example/x', { what: 'the decision with the address' });
    assert.equal(changes.at(-1).signal, 'controls');

    // The button goes: the tree read again says the call is over.
    machine.change({ applicationWindows: { pid: 4242, windows: [{ title: 'Confero' }] } });
    await waitFor(() => !changes.at(-1).inMeeting, { what: 'the end of the call' });

    // The other subscriber had every list beside the detector.
    assert.ok(shared.some((list) => list.some((a) => a.processId === 4242 && a.inputActive)), JSON.stringify(shared));
  } finally {
    detector.stop();
  }
  // The detector's stop leaves the other subscriber its stream.
  const heard = shared.length;
  machine.change({ process: { pid: 4242, input: false } });
  try {
    await waitFor(() => shared.length > heard, { what: 'the stream after the detector stopped' });
  } finally {
    sharedStream.unsubscribe(listener);
  }
});

test('the shipped example machine: the default detector finds its meeting and its end', async () => {
  const machine = loadMachine(require.resolve('../../examples/machines/meeting.json'));
  const detector = new MeetingDetector(presence);
  const changes = [];
  detector.on('change', (decision) => changes.push(decision));
  try {
    assert.equal(detector.start(), true);
    await machine.play();
    await waitFor(() => changes.some((d) => d.inMeeting) && !changes.at(-1).inMeeting, { what: 'the meeting and its end', timeoutMs: 10000 });
    const meeting = changes.find((d) => d.inMeeting);
    assert.equal(meeting.processName, 'com.example.confero');
    assert.equal(meeting.windowTitle, 'Meeting: Weekly sync');
  } finally {
    detector.stop();
  }
});

test('titles that cannot be read: the decision says why', async () => {
  assert.equal(
    decide([CALL], null, { windowsUnavailable: 'no display' }).reason,
    'com.example.confero (4242) captures the microphone, but window titles cannot be read: no display',
  );
  // On the live stream, the module's own reason.
  const machine = loadMachine({ processes: [{ pid: 4242, bundleId: 'com.example.confero' }], accessibility: { trusted: false } });
  const detector = new MeetingDetector(presence, { pollIntervalMs: 20 });
  try {
    assert.equal(detector.start(), true);
    machine.change({ process: { pid: 4242, input: true } });
    await waitFor(() => /cannot be read/.test(detector.decision.reason), { what: 'the decision without titles' });
    assert.equal(
      detector.decision.reason,
      'com.example.confero (4242) captures the microphone, but window titles cannot be read: ' +
        'this process is not trusted for accessibility: the user allows it in System Settings, Privacy & Security, Accessibility',
    );
  } finally {
    detector.stop();
  }
});
