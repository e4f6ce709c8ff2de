'use strict';
// npm start: a meeting on the simulated machine, narrated as it happens.
//
// The machine comes from examples/machines/meeting.json: a conferencing app
// (Confero), a browser (Wavebrowser) and an editor. Its timeline plays the
// story: the browser plays music, Confero takes the microphone, its meeting
// window opens, the meeting ends. The live activity stream reports each
// audio change, and the example detector (meeting-detector.js) decides from
// the activity and the window titles whether the user is in a meeting.
const path = require('node:path');
const { isDeepStrictEqual } = require('node:util');
const { setTimeout: delay } = require('node:timers/promises');
const { loadMachine } = require('../lib/machine.js');
const presence = require('../lib/index.js');
const { MeetingDetector } = require('./meeting-detector.js');

const MACHINE_FILE = path.join(__dirname, 'machines', 'meeting.json');
const WAIT_LIMIT_MS = 20000;

const startedAt = Date.now();
function say(text) {
  const seconds = ((Date.now() - startedAt) / 1000).toFixed(2).padStart(5);
  console.log(`${seconds}s  ${text}`);
}

function describe(activity) {
  if (activity.length === 0) return 'no audio activity';
  return activity
    .map((a) => {
      const uses = [a.inputActive && 'microphone', a.outputActive && 'speakers'].filter(Boolean).join(' and ');
      return `${a.processName || 'process'} (${a.processId}) uses the ${uses}`;
    })
    .join('; ');
}

// Polls until `condition()` holds; the limit keeps a broken build from
// hanging the demo.
async function waitFor(condition, what) {
  const deadline = Date.now() + WAIT_LIMIT_MS;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await delay(5);
  }
}

async function main() {
  const machine = loadMachine(MACHINE_FILE);
  say(`The simulated machine: ${machine.description.description}`);
  const apps = presence.getRunningApps();
  say(`Running applications: ${apps.map((app) => `${app.processName} (${app.processId})`).join(', ')}`);
  say(`Permissions: accessibility ${presence.getPermissionStatus('accessibility')}, ` +
    `system audio ${presence.getPermissionStatus('systemAudio')}`);

  const detector = new MeetingDetector(presence, { pollIntervalMs: 250 });
  let reported = null;
  let meetingStartedAt = null;
  detector.on('activity', (activity) => {
    reported = activity;
    say(`  [stream]   ${describe(activity)}`);
  });
  // The detector's view, printed whenever its reason changes.
  let lastReason = null;
  const report = (decision) => {
    if (decision.reason === lastReason) return;
    lastReason = decision.reason;
    say(`  [detector] ${decision.inMeeting ? 'IN A MEETING' : 'not in a meeting'}: ${decision.reason}`);
  };
  detector.on('change', (decision) => {
    report(decision);
    if (decision.inMeeting) {
      meetingStartedAt = Date.now();
    } else if (meetingStartedAt !== null) {
      say(`  [detector] the meeting lasted ${((Date.now() - meetingStartedAt) / 1000).toFixed(2)} s`);
      meetingStartedAt = null;
    }
  });
  detector.on('error', (error) => say(`  [detector] error: ${error.message}`));

  if (!detector.start()) {
    say('This system has no live audio activity; nothing to show.');
    return 1;
  }
  // Before each step: the stream has reported the machine as it is, and the
  // detector has looked at the windows (a window change makes no audio change).
  const settle = async () => {
    await waitFor(() => reported !== null && isDeepStrictEqual(reported, presence.snapshot()), 'the activity stream');
    report(await detector.evaluate());
  };
  await machine.play({
    beforeStep: async (step) => {
      await settle();
      say('');
      say(step.note ?? 'Something changes.');
    },
  });
  await settle();
  detector.stop();
  say('');
  say(`Done: the detector ends with "${detector.decision.inMeeting ? 'in a meeting' : 'not in a meeting'}".`);
  return 0;
}

main().then(
  (code) => {
    process.exitCode = code;
  },
  (error) => {
    console.error(`demo: ${error.stack || error}`);
    process.exitCode = 1;
  },
);
