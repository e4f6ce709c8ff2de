'use strict';
// The real Linux reads in the private desktop session: a tree of about a
// thousand nodes from a real GTK application against the 1.5 s budget of one
// read, and the window listing against spawning xprop once for the same
// client list. Run: node bench/linux_system_access.js [labels] [rounds]
// (skips with a message where the session's programs are missing).
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { unavailableReason, startSession, stopSession } = require('../test/js/helpers/desktop_session');

const labels = Number(process.argv[2] || 990);
const rounds = Number(process.argv[3] || 5);
const root = path.join(__dirname, '..');
const fixture = path.join(root, 'test', 'js', 'fixtures', 'gtk_window.py');

function skip(reason) {
  console.log(`linux system access: skipped (${reason})`);
  process.exit(0);
}

const unavailable = unavailableReason();
if (unavailable !== null) skip(unavailable);
const python = require('node:fs').existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
if (spawnSync(python, ['-c', "import gi; gi.require_version('Gtk', '3.0')"]).status !== 0) skip('python3-gi missing');

let env;
try {
  env = startSession();
} catch (error) {
  skip(`the desktop session did not start: ${error.message}`);
}
Object.assign(process.env, env);
delete process.env.QUORVEL_PLATFORM;
const presence = require('../lib/index.js');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const millis = (start) => Number(process.hrtime.bigint() - start) / 1e6;

async function main() {
  const app = spawn(python, [fixture, '--title', 'Bench rows', '--labels', String(labels)], { stdio: 'ignore' });
  try {
    const options = { expandWindowTitlePrefixes: [''], maxDepth: 32, maxNodes: 5000 };
    const deadline = Date.now() + 30000;
    let windows = null;
    while (Date.now() < deadline) {
      windows = await presence.getAccessibilityTree(app.pid, options);
      if (windows && windows.length > 0 && windows[0].nodes.length > labels) break;
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
    const times = [];
    const counts = [];
    for (let i = 0; i < rounds; i += 1) {
      const start = process.hrtime.bigint();
      const read = await presence.getAccessibilityTree(app.pid, options);
      times.push(millis(start));
      counts.push(read.reduce((sum, window) => sum + window.nodes.length, 0));
    }
    console.log(
      `accessibility tree of a GTK window with ${labels} labels: ${median(counts)} nodes in ${median(times).toFixed(1)} ms ` +
        `(median of ${rounds}; budget 1500 ms, a read that reaches it returns what it has)`,
    );

    const listing = [];
    const titles = [];
    for (let i = 0; i < rounds * 10; i += 1) {
      let start = process.hrtime.bigint();
      presence.getRunningApps();
      listing.push(millis(start));
      start = process.hrtime.bigint();
      await presence.getWindows([app.pid]);
      titles.push(millis(start));
    }
    const spawned = [];
    for (let i = 0; i < rounds; i += 1) {
      const start = process.hrtime.bigint();
      spawnSync('xprop', ['-root', '_NET_CLIENT_LIST']);
      spawned.push(millis(start));
    }
    console.log(
      `getRunningApps ${median(listing).toFixed(2)} ms, getWindows ${median(titles).toFixed(2)} ms, ` +
        `spawning xprop once for the client list alone ${median(spawned).toFixed(2)} ms (medians)`,
    );
  } finally {
    app.kill('SIGKILL');
    stopSession(env.QUORVEL_DESKTOP_SESSION);
  }
}

main().catch((error) => {
  console.error(error);
  stopSession(env.QUORVEL_DESKTOP_SESSION);
  process.exit(1);
});
