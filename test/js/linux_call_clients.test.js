'use strict';
// Real call clients on the Linux desktop, in a private session: a Qt
// application (Mumble) read on every road of the tree, through its windows
// and with the tool stays alive and shows its call controls; two SIP agents
// (baresip) in a call through the session's audio server are found by the
// example detector, and its end is seen.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { spawnSync } = require('node:child_process');
const { readBy, wholeRead } = require('./helpers/tree_roads');
const { useLinuxSession } = require('./helpers/desktop_session');
const path = require('node:path');
const { startApp, stopAll, stopApp, waitFor } = require('./helpers/gtk_apps');
const { PYTHON } = require('./helpers/programs');
const { missingCallClientsReason, startMumble, startMumbleServer, sipAgents } = require('./helpers/call_clients');
const { MeetingDetector } = require('../../examples/meeting-detector.js');
const { bin } = require('./helpers/cli');

const QT_FIXTURE = path.join(__dirname, 'fixtures', 'qt_window.py');

const session = useLinuxSession();
const skip = session.skip || missingCallClientsReason();
const presence = () => require('../../lib/index.js');

test.after(stopAll);

// Whether process `pid` still runs (a zombie, not yet reaped, does not).
function running(pid) {
  try {
    return !/^\d+ \(.*\) Z /.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

const titlesIn = (windows) => windows.flatMap((window) => window.nodes.map((node) => node.title ?? ''));


// The Qt applications: Mumble (Debian's, on Qt 5) and our own window on
// whichever Qt the machine's Python bindings bring (Qt 6 on Debian 12).
const QT_APPS = [
  {
    name: 'Mumble',
    start: () => startMumble(),
    windowPrefix: 'Mumble --',
    controls: ['Mute Self', 'Deafen Self', 'Connect', 'Disconnect'],
  },
  {
    name: 'a Qt window of our own',
    start: () => startApp(PYTHON, [QT_FIXTURE, 'Qt call']),
    windowPrefix: 'Qt call',
    controls: ['Mute', 'Hang up'],
  },
];

test('Qt applications read every way stay alive, and their trees hold their call controls', { skip, timeout: 180000 }, async (t) => {
  for (const app of QT_APPS) {
    await t.test(app.name, async () => {
      const child = app.start();
      t.after(() => stopApp(child));
      const pid = child.pid;
      await waitFor(`${app.name} on the accessibility bus with its controls`, async () => {
        if (!running(pid)) throw new Error(`${app.name} ended before it reached the bus`);
        const windows = await presence().getAccessibilityTree(pid, { expandWindowTitlePrefixes: [app.windowPrefix], maxDepth: 8 });
        return titlesIn(windows ?? []).includes(app.controls[0]);
      });

      // Every road the module has, with and without values; the window list
      // and the tool. A request the application's bridge cannot take ends it.
      const reads = [
        ['the module\'s choice', () => readBy(undefined, pid, wholeRead)],
        ['element by element', () => readBy('element-by-element', pid, wholeRead)],
        ['element by element, with values', () => readBy('element-by-element', pid, { ...wholeRead, includeValues: true })],
        ['the listing', () => readBy('listing', pid, wholeRead)],
        ['the subtrees', () => readBy('subtrees', pid, wholeRead)],
        ['the default options', () => presence().getAccessibilityTree(pid)],
        ['its windows', () => presence().getWindows([pid])],
        ['the tool', () => spawnSync(process.execPath, [bin, 'tree', String(pid), '--expand', '', '--values'],
          { encoding: 'utf8', timeout: 60000, env: { ...process.env, QUORVEL_PLATFORM: '' } })],
      ];
      for (const [what, read] of reads) {
        await read();
        assert.ok(running(pid), `${app.name} ended after a read of ${what}`);
      }

      // Read whole, within the budget, with its controls: the application
      // answered every request above, and still answers.
      const read = await readBy(undefined, pid, wholeRead);
      assert.deepEqual(read.cutShort, [], JSON.stringify(read.cutShort));
      const main = read.windows.find((window) => window.title.startsWith(app.windowPrefix));
      assert.ok(main, `the main window among ${JSON.stringify(read.windows.map((w) => w.title))}`);
      const titles = titlesIn([main]);
      for (const control of app.controls) assert.ok(titles.includes(control), `"${control}" in ${JSON.stringify(titles)}`);
      const windows = await presence().getWindows([pid]);
      assert.ok(windows.some((window) => window.title === main.title), JSON.stringify(windows));
      t.diagnostic(`${app.name}: ${read.windows.length} windows, ${read.windows.reduce((n, w) => n + w.nodes.length, 0)} nodes`);
      assert.ok(running(pid));
    });
  }
});

// The detector on the real stream, its last decision printed when a wait fails.
async function decisionWhere(t, detector, what, check, limitMs = 30000) {
  try {
    return await waitFor(what, () => (check(detector.decision) ? detector.decision : null), limitMs);
  } catch (error) {
    t.diagnostic(`last decision: ${JSON.stringify(detector.decision)}`);
    throw error;
  }
}

function startedDetector() {
  const detector = new MeetingDetector(presence(), { pollIntervalMs: 200, treeIntervalMs: 200 });
  detector.on('error', () => {});
  assert.equal(detector.start(), true, 'the audio stream starts');
  return detector;
}

test('a SIP call between two real agents: the detector names the client in the call, and sees its end', { skip, timeout: 120000 }, async (t) => {
  const agents = sipAgents();
  const detector = startedDetector();
  try {
    await agents.call();
    const ids = [agents.caller.pid, agents.callee.pid];
    const decision = await decisionWhere(t, detector, 'the call', (d) => d.inMeeting);
    assert.equal(decision.signal, 'application', decision.reason);
    assert.equal(decision.processName, 'baresip');
    assert.ok(ids.includes(decision.processId), `${decision.processId} is one of ${ids}`);
    t.diagnostic(decision.reason);

    await agents.hangUp();
    const ended = await decisionWhere(t, detector, 'the end of the call', (d) => !d.inMeeting);
    assert.doesNotMatch(ended.reason, /captures/);
  } finally {
    detector.stop();
    await agents.stop();
  }
});

// Mumble keeps the microphone open whenever it runs: its channel list, read
// from its tree, tells whether it is connected.
test('Mumble: its open microphone alone is no call; connected to a server it is, with its window; the server gone, it is not', { skip, timeout: 180000 }, async (t) => {
  const server = await startMumbleServer();
  const mumble = startMumble();
  t.after(() => stopApp(mumble));
  const detector = startedDetector();
  try {
    const idle = await decisionWhere(t, detector, 'Mumble capturing, not connected',
      (d) => !d.inMeeting && new RegExp(`mumble \\(${mumble.pid}\\) captures the microphone, but shows no meeting window`).test(d.reason));
    assert.equal(idle.signal, undefined);

    // Connecting shows the server's certificate (our own, self-signed) for the user to accept.
    spawnSync('mumble', [server.url], { env: process.env, timeout: 20000 });
    const accept = () => {
      const found = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(mumble.pid), '--name', '^Mumble$'], { encoding: 'utf8' });
      for (const window of found.stdout.split('\n').filter(Boolean)) {
        spawnSync('xdotool', ['windowactivate', '--sync', window, 'key', 'alt+y'], { timeout: 5000 });
      }
    };
    const connected = await decisionWhere(t, detector, 'Mumble connected', (d) => {
      if (!d.inMeeting) accept();
      return d.inMeeting;
    }, 60000);
    assert.equal(connected.signal, 'controls', connected.reason);
    assert.equal(connected.processId, mumble.pid);
    assert.match(connected.windowTitle, /^Mumble -- /);
    assert.match(connected.reason, /shows channel "Root"/);
    t.diagnostic(connected.reason);

    await server.stop();
    await decisionWhere(t, detector, 'Mumble disconnected', (d) => !d.inMeeting);
    assert.ok(running(mumble.pid), 'Mumble lives on');
  } finally {
    detector.stop();
    await server.stop();
  }
});
