'use strict';
// The example meeting detector: its decision rule, and the detector running
// on the live stream of the simulated machine.
const test = require('node:test');
const assert = require('node:assert/strict');
const { presence, macsim, waitFor } = require('./helpers/env');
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
