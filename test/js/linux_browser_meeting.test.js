'use strict';
// Real meetings end to end: Chromium and Firefox in the private desktop
// session, each showing a small page of ours that captures the session's
// audio source and plays a tone, until the server tells it the call is over.
// For each browser the application first asks for accessibility, then the
// example detector must decide "in a meeting", naming the browser, its
// window and the page's address; the window's tree must hold the page's
// button; and when the call ends, the detector must say so. A Chromium read
// only through its tree must show its page there too.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const http = require('node:http');
const { spawn, spawnSync, execFileSync } = require('node:child_process');
const { useLinuxSession, programEnvironment } = require('./helpers/desktop_session');
const { hasCommand, missingReason } = require('./helpers/missing_tool');
const { waitFor: waitForCondition } = require('./helpers/wait_for');

const session = useLinuxSession();
const missingBrowsers = ['chromium', 'firefox-esr'].filter((name) => !hasCommand('sh', ['-c', `command -v ${name}`]));
const skip = session.skip || missingReason('the browsers are installed',
  missingBrowsers.length > 0 ? `the browser test needs ${missingBrowsers.join(', ')}, which this machine lacks` : null);

// Browsers start slowly on a loaded machine (about 8 s to first audio on an idle one).
const START_LIMIT_MS = 120000;
const STEP_LIMIT_MS = 60000;
const waitFor = (what, check, timeoutMs = STEP_LIMIT_MS) => waitForCondition(check, { timeoutMs, intervalMs: 250, what });

const PAGE_TITLE = 'Weekly sync \u2013 Meeting';

const PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><title>${PAGE_TITLE}</title></head>
<body>
<h1>Weekly sync</h1>
<button id="leave" type="button">Leave call</button>
<p id="state">joining</p>
<script>
(async () => {
  const state = document.getElementById('state');
  const microphone = await navigator.mediaDevices.getUserMedia({ audio: true });
  const context = new AudioContext();
  const analyser = context.createAnalyser();
  context.createMediaStreamSource(microphone).connect(analyser);
  const samples = new Uint8Array(analyser.fftSize);
  const listening = setInterval(() => analyser.getByteTimeDomainData(samples), 100);
  const tone = new Audio('/tone.wav');
  tone.loop = true;
  await tone.play();
  state.textContent = 'in call';
  const poll = setInterval(async () => {
    const response = await fetch('/state');
    if ((await response.text()) !== 'ended') return;
    clearInterval(poll);
    clearInterval(listening);
    for (const track of microphone.getTracks()) track.stop();
    tone.pause();
    await context.close();
    state.textContent = 'call ended';
  }, 250);
})().catch((error) => { document.getElementById('state').textContent = 'failed: ' + error; });
</script>
</body></html>`;

// One second of a 440 Hz tone: 16-bit mono PCM at 8 kHz.
function toneWav() {
  const rate = 8000;
  const data = Buffer.alloc(rate * 2);
  for (let i = 0; i < rate; i++) data.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * 440 * i) / rate)), i * 2);
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

// The page's server, on loopback; `end()` ends the call the page is in.
async function startServer() {
  let state = 'in call';
  const tone = toneWav();
  const server = http.createServer((request, response) => {
    if (request.url === '/') {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end(PAGE);
    } else if (request.url === '/tone.wav') {
      response.writeHead(200, { 'content-type': 'audio/wav' });
      response.end(tone);
    } else if (request.url === '/state') {
      response.writeHead(200, { 'content-type': 'text/plain', 'cache-control': 'no-store' });
      response.end(state);
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    end: () => {
      state = 'ended';
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// The session's accessibility switch, as a screen reader sets it.
function setAccessibilitySwitch(on) {
  execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus', 'org.freedesktop.DBus.Properties.Set',
    'string:org.a11y.Status', 'string:IsEnabled', `variant:boolean:${on}`], { env: programEnvironment() });
}

// Each browser as a user starts it; the profile lives in `dir`.
const BROWSERS = {
  // As a user who enabled accessibility starts it: with ACCESSIBILITY_ENABLED=1.
  chromium: (url, dir) => ({
    command: 'chromium',
    args: ['--no-sandbox', '--no-first-run', '--no-default-browser-check', '--password-store=basic',
      '--use-fake-ui-for-media-stream', '--autoplay-policy=no-user-gesture-required', `--user-data-dir=${dir}`, url],
    env: { ACCESSIBILITY_ENABLED: '1' },
  }),
  // As it comes.
  'firefox-esr': (url, dir) => {
    fs.writeFileSync(path.join(dir, 'user.js'), [
      ['media.navigator.permission.disabled', true],
      ['media.autoplay.default', 0],
      ['media.autoplay.blocking_policy', 0],
      ['browser.shell.checkDefaultBrowser', false],
      ['browser.aboutwelcome.enabled', false],
      ['datareporting.policy.dataSubmissionEnabled', false],
      ['toolkit.telemetry.reportingpolicy.firstRun', false],
      ['browser.startup.homepage_override.mstone', 'ignore'],
    ].map(([name, value]) => `user_pref(${JSON.stringify(name)}, ${JSON.stringify(value)});\n`).join(''));
    return {
      command: 'firefox-esr',
      args: ['--no-remote', '--new-instance', '--profile', dir, url],
      env: { MOZ_ENABLE_WAYLAND: '0' },
    };
  },
};

// Starts the browser in a process group of its own, so that all of its
// processes end with it. `plain`: without the environment a user who
// enabled accessibility gives it.
function startBrowser(name, url, { plain = false } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `quorvel-${name}-`));
  const { command, args, env } = BROWSERS[name](url, dir);
  const child = spawn(command, args, { stdio: 'ignore', detached: true, env: { ...programEnvironment(), ...(plain ? {} : env) } });
  child.on('error', () => {});
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return {
    child,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        try {
          process.kill(-child.pid, 'SIGKILL');
        } catch {
          // already gone
        }
        await exited;
      }
      fs.rmSync(dir, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    },
  };
}

async function meetingIn(t, name) {
  const presence = require('../../lib/index.js');
  const { MeetingDetector } = require('../../examples/meeting-detector.js');

  // The application first asks for accessibility, which the session has off.
  setAccessibilitySwitch(false);
  assert.equal(presence.getPermissionStatus('accessibility'), 'not-determined');
  assert.equal(await presence.requestPermission('accessibility'), 'granted');

  const server = await startServer();
  const browser = startBrowser(name, `${server.origin}/`);
  const detector = new MeetingDetector(presence, { pollIntervalMs: 300 });
  detector.on('error', () => {});
  try {
    assert.equal(detector.start(), true, 'the audio stream starts');
    const pageUrl = `${server.origin}/`;
    const decision = await waitFor(`${name}: the meeting with its page address`, () => {
      const current = detector.decision;
      return current.inMeeting && current.url === pageUrl ? current : null;
    }, START_LIMIT_MS).catch((error) => {
      t.diagnostic(`${name}: last decision ${JSON.stringify(detector.decision)}`);
      throw error;
    });
    const app = presence.getRunningApps().find((entry) => entry.processId === browser.child.pid);
    assert.ok(app, `${name} is a running application`);
    assert.equal(decision.processId, browser.child.pid, 'the browser application, not a helper');
    assert.equal(decision.processName, app.processName);
    assert.match(decision.windowTitle, /^Weekly sync \u2013 Meeting/);
    assert.match(decision.reason, new RegExp(`captures the microphone and shows`));
    t.diagnostic(`${name}: ${decision.reason} (${decision.url})`);

    const button = await waitFor(`${name}: the page's button in the tree`, async () => {
      const windows = await presence.getAccessibilityTree(browser.child.pid, {
        expandWindowTitlePrefixes: ['Weekly sync'], maxDepth: 32, maxNodes: 5000,
      });
      for (const window of windows ?? []) {
        const found = window.nodes.find((node) => node.role === 'AXButton' && node.title === 'Leave call');
        if (found) return found;
      }
      return null;
    });
    assert.equal(button.title, 'Leave call');

    server.end();
    const ended = await waitFor(`${name}: the end of the call`, () => (detector.decision.inMeeting ? null : detector.decision));
    assert.doesNotMatch(ended.reason, /shows "/);
  } finally {
    detector.stop();
    await browser.stop();
    await server.close();
  }
}

test('a meeting in a real browser: detected with its application, window and page, its tree read, its end seen', { skip, timeout: 600000 }, async (t) => {
  for (const name of Object.keys(BROWSERS)) {
    await t.test(name, () => meetingIn(t, name));
  }
});

// Chromium joins the accessibility bus only when the switch was on before
// it started; one started earlier shows its window on the screen and nothing
// to accessibility.
test('a Chromium started before accessibility was switched on: reported as keeping its content closed, not as having no windows', { skip, timeout: 300000 }, async () => {
  const presence = require('../../lib/index.js');
  setAccessibilitySwitch(false);
  const server = await startServer();
  const browser = startBrowser('chromium', `${server.origin}/`, { plain: true });
  try {
    const pid = browser.child.pid;
    const titled = async () => ((await presence.getWindows([pid])) ?? []).some((window) => window.title.startsWith('Weekly sync'));
    await waitFor('its window, while accessibility is off', titled, START_LIMIT_MS);
    assert.equal(await presence.requestPermission('accessibility'), 'granted');
    await waitFor('its window, with accessibility on', titled);

    const windows = await presence.getWindows([pid]);
    assert.ok(windows.every((window) => window.url === undefined), JSON.stringify(windows));
    assert.deepEqual(await presence.getAccessibilityTree(pid), []);
    const tree = spawnSync(process.execPath, [path.join(__dirname, '..', '..', 'bin', 'quorvel.js'), 'tree', String(pid)],
      { encoding: 'utf8', timeout: 60000 });
    assert.equal(tree.status, 0, tree.stderr);
    assert.doesNotMatch(tree.stdout, /No windows/);
    assert.match(tree.stdout, new RegExp(`^Process ${pid} shows windows, but none of them to accessibility: its application keeps its content closed\\.`));
  } finally {
    await browser.stop();
    await server.close();
  }
});

// Chromium builds its content only once a client shows an interest in its
// windows; a caller that reads only trees, never windows, must get the page.
test('a Chromium read only through its tree: the tree read itself has its content built', { skip, timeout: 300000 }, async () => {
  const presence = require('../../lib/index.js');
  setAccessibilitySwitch(true);
  const server = await startServer();
  const browser = startBrowser('chromium', `${server.origin}/`);
  try {
    const button = await waitFor('the page\'s button in the tree, with no window lookup', async () => {
      const windows = await presence.getAccessibilityTree(browser.child.pid, {
        expandWindowTitlePrefixes: ['Weekly sync'], maxDepth: 32, maxNodes: 5000,
      });
      return (windows ?? []).flatMap((window) => window.nodes).find((node) => node.role === 'AXButton' && node.title === 'Leave call');
    }, START_LIMIT_MS);
    assert.equal(button.title, 'Leave call');
  } finally {
    await browser.stop();
    await server.close();
  }
});
