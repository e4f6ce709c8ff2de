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
      extra: { processId: 4242, processName: 'com.example.confero', windowTitle: 'Meeting: Weekly sync', url: 'https://meet.example/w' },
    },
    {
      name: 'a call title, any case',
      activity: [activity(9, '', true, false)],
      windows: [{ processId: 9, title: 'Team HUDDLE' }],
      inMeeting: true,
      reason: 'process 9 captures the microphone and shows "Team HUDDLE"',
      extra: { processId: 9, processName: '', windowTitle: 'Team HUDDLE' },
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
