'use strict';
// The real Linux reads in the private desktop session. Trees: a GTK window of
// 2,000 labels, a GTK tree of about 5,000 nodes, and a Chromium page of 1,500
// list items, each read every way (the windows' subtrees, the application's
// cached listing, element by element, and the module's own choice, on the
// application's socket and through the bus) and by a
// plain libatspi walk in Python, in nodes per second against the 1.5 s
// budget of one read. Then the window listing
// against spawning xprop once for the same client list.
// Run: node bench/linux_system_access.js [rounds]
// (skips with a message where the session's programs are missing; a part
// whose program is missing says so and the rest runs).
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { unavailableReason, startSession, stopSession } = require('../test/js/helpers/desktop_session');

const rounds = Number(process.argv[2] || 3);
const root = path.join(__dirname, '..');
const fixture = path.join(root, 'test', 'js', 'fixtures', 'gtk_window.py');
const pythonWalk = path.join(__dirname, 'lib', 'atspi_walk.py');
const budgetMs = 1500;

function skip(reason) {
  console.log(`linux system access: skipped (${reason})`);
  process.exit(0);
}

const unavailable = unavailableReason();
if (unavailable !== null) skip(unavailable);
const python = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
if (spawnSync(python, ['-c', "import gi; gi.require_version('Gtk', '3.0')"]).status !== 0) skip('python3-gi missing');
const hasPythonAtspi = spawnSync(python, ['-c', "import gi; gi.require_version('Atspi', '2.0')"]).status === 0;
const chromium = ['chromium', 'chromium-browser'].find(
  (name) => spawnSync('sh', ['-c', `command -v ${name}`], { stdio: 'ignore' }).status === 0,
);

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
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const countNodes = (windows) => windows.reduce((sum, window) => sum + window.nodes.length, 0);
const started = [];

function startProgram(command, args, extraEnv = {}) {
  const child = spawn(command, args, { stdio: 'ignore', env: { ...process.env, ...extraEnv } });
  child.on('error', () => {});
  started.push(child);
  return child;
}

// Reads with one road ("subtrees", "listing", "element-by-element") or the module's own
// choice; `throughBus` sends the bulk road's requests through the
// accessibility bus rather than to the application's own socket.
async function readBy(road, pid, options, { throughBus = false } = {}) {
  if (road) process.env.QUORVEL_ATSPI_ROAD = road;
  if (throughBus) process.env.QUORVEL_ATSPI_DIRECT = '0';
  try {
    const start = process.hrtime.bigint();
    const read = await presence.getAccessibilityTree(pid, { ...options, reportCutShort: true });
    return { ms: millis(start), nodes: countNodes(read.windows), read };
  } finally {
    delete process.env.QUORVEL_ATSPI_ROAD;
    delete process.env.QUORVEL_ATSPI_DIRECT;
  }
}

// Polls until the application's tree has at least `least` nodes (30 s at most).
async function awaitTree(pid, options, least) {
  const deadline = Date.now() + 30000;
  while (Date.now() < deadline) {
    const windows = await presence.getAccessibilityTree(pid, options);
    if (windows && countNodes(windows) >= least) return true;
    await sleep(250);
  }
  return false;
}

function pythonRead(pid, options) {
  if (!hasPythonAtspi) return null;
  const run = spawnSync(python, [pythonWalk, String(pid), String(options.maxDepth), String(options.maxNodes)], {
    encoding: 'utf8',
    timeout: 60000,
  });
  try {
    return JSON.parse(run.stdout.trim().split('\n').pop());
  } catch {
    return null;
  }
}

const rate = (nodes, ms) => (ms > 0 ? Math.round((nodes * 1000) / ms) : 0);

// Waits until the application answers a small read at once (2 s at most):
// a road that gave up leaves requests the application still works through,
// and the next read would wait behind them.
async function settle(pid) {
  const deadline = Date.now() + 2000;
  while (Date.now() < deadline) {
    const start = process.hrtime.bigint();
    await presence.getAccessibilityTree(pid, { maxNodes: 1 });
    if (millis(start) < 100) return;
  }
}

// Every road and the Python walk, `rounds` times each, the roads in turn
// round by round, each against a settled application; `whole(read)` tells
// whether a read is the whole tree.
async function compare(name, pid, options, whole) {
  const roads = ['subtrees', 'listing', 'element-by-element', 'chosen', 'chosenThroughBus'];
  const reads = Object.fromEntries(roads.map((road) => [road, []]));
  for (let i = 0; i < rounds; i += 1) {
    for (const road of roads) {
      await settle(pid);
      const chosen = road.startsWith('chosen');
      reads[road].push(await readBy(chosen ? undefined : road, pid, options, { throughBus: road === 'chosenThroughBus' }));
    }
  }
  const results = {};
  for (const road of roads) {
    const wholeCount = reads[road].filter((read) => whole(read.read)).length;
    results[road] = { ms: median(reads[road].map((read) => read.ms)), nodes: median(reads[road].map((read) => read.nodes)), wholeCount };
  }
  const walked = [];
  for (let i = 0; i < rounds; i += 1) {
    const read = pythonRead(pid, options);
    if (read !== null) walked.push(read);
  }
  const python = walked.length > 0 ? { ms: median(walked.map((read) => read.ms)), nodes: median(walked.map((read) => read.nodes)) } : null;
  const line = (label, { ms, nodes, wholeCount }) =>
    `  ${label.padEnd(20)} ${String(nodes).padStart(5)} nodes in ${ms.toFixed(0).padStart(5)} ms, ` +
    `${String(rate(nodes, ms)).padStart(6)} nodes/s` +
    (wholeCount === undefined ? '' : `, whole in ${wholeCount} of ${rounds} reads`);
  console.log(`${name} (medians of ${rounds}; budget ${budgetMs} ms):`);
  console.log(line("windows' subtrees", results.subtrees));
  console.log(line('cached listing', results.listing));
  console.log(line('element by element', results['element-by-element']));
  console.log(line("the module's choice", results.chosen));
  console.log(line('  through the bus', results.chosenThroughBus));
  if (python) console.log(line('Python libatspi walk', python));
  else console.log('  Python libatspi walk: not run (gir1.2-atspi-2.0 missing)');
  const cacheRate = rate(results.listing.nodes, results.listing.ms);
  const chosenRate = rate(results.chosen.nodes, results.chosen.ms);
  const elementRate = Math.max(rate(results['element-by-element'].nodes, results['element-by-element'].ms), 1);
  const ratios = [
    `subtrees / element by element ${(rate(results.subtrees.nodes, results.subtrees.ms) / elementRate).toFixed(2)}x`,
    `cached listing / element by element ${(cacheRate / elementRate).toFixed(2)}x`,
  ];
  if (python) {
    ratios.push(`cached listing / Python ${(cacheRate / Math.max(rate(python.nodes, python.ms), 1)).toFixed(2)}x`);
    ratios.push(`the module's choice / Python ${(chosenRate / Math.max(rate(python.nodes, python.ms), 1)).toFixed(2)}x`);
  }
  ratios.push(`the application's socket / the bus ${(chosenRate / Math.max(rate(results.chosenThroughBus.nodes, results.chosenThroughBus.ms), 1)).toFixed(2)}x`);
  ratios.push(`the module's choice uses ${((results.chosen.ms / budgetMs) * 100).toFixed(0)}% of the budget`);
  console.log(`  ${ratios.join('; ')}`);
}

async function gtkTrees() {
  const options = { expandWindowTitlePrefixes: [''], maxDepth: 32, maxNodes: 5000 };
  // The 5,000-node tree holds its rows in 49 boxes of 100: one box of 5,000
  // children takes GTK's bridge about a second to list and longer than a
  // request's time-out to name its children, where 49 boxes take ~100 ms.
  for (const [name, labels, groups] of [
    ['a GTK window of 2,000 labels', 2000, 0],
    ['a GTK tree of about 5,000 nodes', 4900, 49],
  ]) {
    const app = startProgram(python, [fixture, '--title', 'Bench rows', '--labels', String(labels), '--groups', String(groups)]);
    // On the bus once any of it can be read; a read cut short is measured as such.
    if (!(await awaitTree(app.pid, options, 1))) {
      console.log(`${name}: the application did not reach the accessibility bus within 30 s`);
    } else {
      const has = (read) => read.windows.some((window) => window.nodes.some((node) => node.title === `Row ${labels - 1}`));
      await compare(name, app.pid, options, (read) => has(read) && read.cutShort.length === 0);
    }
    app.kill('SIGKILL');
  }
}

async function chromiumPage() {
  if (!chromium) {
    console.log('a Chromium page of 1,500 list items: not run (chromium missing)');
    return;
  }
  // Accessibility on before Chromium starts, as a screen reader would have it;
  // its pages' trees only when forced (ACCESSIBILITY_ENABLED alone no longer
  // brings them onto the bus).
  spawnSync('dbus-send', ['--session', '--dest=org.a11y.Bus', '/org/a11y/bus', 'org.freedesktop.DBus.Properties.Set',
    'string:org.a11y.Status', 'string:IsEnabled', 'variant:boolean:true']);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-bench-page-'));
  const items = Array.from({ length: 1500 }, (_, index) => `<li>Item ${index}</li>`).join('\n');
  const page = path.join(dir, 'list.html');
  fs.writeFileSync(page, `<!DOCTYPE html><html><head><meta charset="utf-8"><title>Fifteen hundred items</title></head>
<body><h1>Fifteen hundred items</h1><ul>\n${items}\n</ul><button>Last button</button></body></html>\n`);
  const browser = startProgram(chromium, ['--no-sandbox', '--no-first-run', '--no-default-browser-check',
    '--password-store=basic', '--disable-gpu', '--force-renderer-accessibility', `--user-data-dir=${path.join(dir, 'profile')}`, `file://${page}`],
  { ACCESSIBILITY_ENABLED: '1' });
  try {
    const options = { expandWindowTitlePrefixes: [''], maxDepth: 32, maxNodes: 5000 };
    const hasButton = (read) => read.windows.some((window) => window.nodes.some((node) => node.title === 'Last button'));
    const deadline = Date.now() + 60000;
    let ready = false;
    while (!ready && Date.now() < deadline) {
      const read = await readBy(undefined, browser.pid, options);
      ready = read.read.windows.some((window) => window.nodes.some((node) => node.title === 'Item 0'));
      if (!ready) await sleep(500);
    }
    if (!ready) {
      console.log('a Chromium page of 1,500 list items: the page did not reach the accessibility bus within 60 s');
      return;
    }
    await compare('a Chromium page of 1,500 list items', browser.pid, options, (read) => hasButton(read) && !read.cutShort.includes('time'));
  } finally {
    browser.kill('SIGKILL');
    await new Promise((resolve) => (browser.exitCode !== null || browser.signalCode !== null ? resolve() : browser.once('exit', resolve)));
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function windowListing() {
  const app = startProgram(python, [fixture, '--title', 'Bench listing']);
  await awaitTree(app.pid, {}, 1);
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
  app.kill('SIGKILL');
}

async function main() {
  try {
    await gtkTrees();
    await chromiumPage();
    await windowListing();
  } finally {
    for (const child of started) child.kill('SIGKILL');
    stopSession(env.QUORVEL_DESKTOP_SESSION);
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
