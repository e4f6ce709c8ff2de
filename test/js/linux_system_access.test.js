'use strict';
// Running applications, window titles and accessibility trees of real GTK
// applications in the private desktop session: the taskbar's rule, titles
// as the window manager has them now, the tree's limits and expansion, and
// the budgets with an application that stops answering or exits.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { useLinuxSession } = require('./helpers/desktop_session');
const { missingApplicationsReason, startApp, startFixture, stopApp, stopAll, waitFor } = require('./helpers/gtk_apps');

const session = useLinuxSession();
const skip = session.skip || missingApplicationsReason();
const presence = () => require('../../lib/index.js');

test.after(stopAll);

const appNamed = (pid) => presence().getRunningApps().find((app) => app.processId === pid);

async function windowsOf(pid) {
  const windows = await presence().getWindows([pid]);
  return windows !== null && windows.length > 0 ? windows : null;
}

// The process's tree once its application has reached the accessibility bus
// and built its window (`ready` says when).
async function treeOf(pid, options, ready = (windows) => windows.some((window) => window.nodes.length > 0)) {
  return waitFor(`the accessible windows of ${pid}`, async () => {
    const windows = await presence().getAccessibilityTree(pid, options);
    return windows !== null && windows.length > 0 && ready(windows) ? windows : null;
  });
}

test('regular applications: normal, untyped and parentless dialog windows that are not left out of the taskbar', { skip }, async () => {
  const zenity = startApp('zenity', ['--info', '--text', 'Hello', '--title', 'Zenity dialog']);
  const yad = startApp('yad', ['--title', 'Yad window', '--text', 'hi']);
  const longClass = startFixture(['--title', 'Long class', '--class', 'QuorvelFixtureApplication']);
  const skipping = startFixture(['--title', 'Not in the taskbar', '--skip-taskbar']);
  // Its only other window skips the taskbar, so its process is not regular.
  const withParent = startFixture(['--title', 'Parent', '--skip-taskbar', '--transient-dialog', 'Child dialog']);

  for (const child of [skipping, withParent]) await waitFor(`the windows of ${child.pid}`, () => windowsOf(child.pid));
  const apps = await waitFor('the three regular applications', () => {
    const list = presence().getRunningApps();
    const ids = list.map((app) => app.processId);
    return [zenity.pid, yad.pid, longClass.pid].every((pid) => ids.includes(pid)) ? list : null;
  });

  // Its X class: "Zenity" with GTK 3, "zenity" with GTK 4 (Debian 13's).
  assert.equal(appNamed(zenity.pid).processId, zenity.pid);
  assert.match(appNamed(zenity.pid).processName, /^zenity$/i);
  assert.deepEqual(appNamed(yad.pid), { processId: yad.pid, processName: 'Yad' });
  // The class in full: the kernel's process name would stop at 15 characters.
  assert.equal(appNamed(longClass.pid).processName, 'QuorvelFixtureApplication');
  const ids = apps.map((app) => app.processId);
  assert.ok(!ids.includes(skipping.pid), 'a window that skips the taskbar makes no application');
  assert.ok(!ids.includes(withParent.pid), 'a dialog with a parent makes no application');
  assert.equal(new Set(ids).size, ids.length, 'each process once');
  // The window manager's order is the order the windows were mapped in.
  assert.ok(ids.indexOf(zenity.pid) < ids.indexOf(longClass.pid) || ids.indexOf(yad.pid) < ids.indexOf(longClass.pid));
  for (const app of apps) assert.deepEqual(Object.keys(app), ['processId', 'processName']);
  await Promise.all([zenity, yad, longClass, skipping, withParent].map(stopApp));
});

// The processes whose parent is `pid`, from /proc.
function childrenOf(pid) {
  const children = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue; // gone meanwhile
    }
    if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) children.push(Number(entry));
  }
  return children;
}

test('getOwningApps: an application, its helper and the helper\'s child belong to the application; others to none', { skip }, async () => {
  const app = startFixture(['--title', 'With a helper', '--class', 'QuorvelHelperHost', '--helper']);
  const [helper, helperChild] = await waitFor('the helper and its child', () => {
    for (const child of childrenOf(app.pid)) {
      const grandchildren = childrenOf(child);
      if (grandchildren.length === 1) return [child, grandchildren[0]];
    }
    return null;
  });
  await waitFor('the application', () => appNamed(app.pid));
  const owner = { processId: app.pid, processName: 'QuorvelHelperHost' };

  const ids = [helperChild, app.pid, helper, process.pid, 0, 999999999, helper];
  assert.deepEqual(presence().getOwningApps(ids), [owner, owner, owner, null, null, null, owner]);
  assert.deepEqual(presence().getOwningApps([]), []);
  await stopApp(app);
  // Gone: neither the application nor its helpers (dying with it) belong to one.
  await waitFor('no owner once the application is gone', () => {
    const owners = presence().getOwningApps([app.pid, helper, helperChild]);
    return owners.every((owner) => owner === null);
  });
});

test('the tool tells an application that keeps its content closed from one without windows', { skip }, async () => {
  // GTK leaves the accessibility bus alone with NO_AT_BRIDGE=1, as Chromium does without accessibility.
  process.env.NO_AT_BRIDGE = '1';
  let closed;
  try {
    closed = startFixture(['--title', 'Closed content']);
  } finally {
    delete process.env.NO_AT_BRIDGE;
  }
  await waitFor('its window', () => windowsOf(closed.pid));
  assert.deepEqual(await presence().getAccessibilityTree(closed.pid), []);
  const tool = (pid) => spawnSync(process.execPath, [path.join(__dirname, '..', '..', 'bin', 'quorvel.js'), 'tree', String(pid)],
    { encoding: 'utf8', timeout: 20000 });
  const closedRun = tool(closed.pid);
  assert.equal(closedRun.status, 0, closedRun.stderr);
  assert.doesNotMatch(closedRun.stdout, /No windows/);
  assert.match(closedRun.stdout, new RegExp(`^Process ${closed.pid} shows windows, but none of them to accessibility: .*ACCESSIBILITY_ENABLED=1`));
  const unknownRun = tool(999999999);
  assert.equal(unknownRun.stdout, 'No windows.\nProcess 999999999 is no running application.\n');
  await stopApp(closed);
});

test('window titles: every titled window of each process, ids ascending, non-ASCII kept, a new title seen at once', { skip }, async () => {
  const cafe = startApp('yad', ['--title', 'Caf\u00e9 \u2615 \u4f1a\u8b70', '--text', 'hi']);
  const fixture = startFixture(['--title', 'Before', '--skip-taskbar', '--transient-dialog', 'Its dialog']);
  await waitFor('both windows of the fixture', async () => (await windowsOf(fixture.pid))?.length === 2);
  await waitFor('the yad window', () => windowsOf(cafe.pid));

  const [low, high] = cafe.pid < fixture.pid ? [cafe, fixture] : [fixture, cafe];
  const windows = await presence().getWindows([high.pid, low.pid, high.pid, 999999999]);
  const expected = {
    [cafe.pid]: [{ processId: cafe.pid, title: 'Caf\u00e9 \u2615 \u4f1a\u8b70' }],
    [fixture.pid]: [
      { processId: fixture.pid, title: 'Before' },
      { processId: fixture.pid, title: 'Its dialog' },
    ],
  };
  assert.deepEqual(windows, [...expected[low.pid], ...expected[high.pid]]);

  fixture.stdin.write('title After \u00e9t\u00e9\n');
  const retitled = await waitFor('the new title', async () => {
    const list = await presence().getWindows([fixture.pid]);
    return list.some((window) => window.title === 'After \u00e9t\u00e9') ? list : null;
  });
  assert.deepEqual(retitled.map((window) => window.title), ['After \u00e9t\u00e9', 'Its dialog']);
  assert.deepEqual(await presence().getWindows([]), []);
  // Windows whose owner the server cannot tell are nobody's, not process 0's.
  assert.deepEqual(await presence().getWindows([0]), []);
  await Promise.all([cafe, fixture].map(stopApp));
});

test('a window whose application tells its document address through AT-SPI has it as url', { skip }, async () => {
  const url = 'https://meet.example/abc?x=1';
  const withDocument = startFixture(['--title', 'Meeting page', '--document', url]);
  const without = startFixture(['--title', 'No document']);
  const windows = await waitFor('the document address', async () => {
    const list = await presence().getWindows([withDocument.pid, without.pid]);
    return list.some((window) => window.url !== undefined) && list.length === 2 ? list : null;
  });
  const byTitle = Object.fromEntries(windows.map((window) => [window.title, window]));
  assert.deepEqual(byTitle['Meeting page'], { processId: withDocument.pid, title: 'Meeting page', url });
  assert.deepEqual(Object.keys(byTitle['No document']), ['processId', 'title']);
  await Promise.all([withDocument, without].map(stopApp));
});

// Two windows of one process share a title and show different documents;
// each must get its own document's address, known by where it lies on the
// screen. The first window is the smaller one (see gtk_window.py).
const SAME_TITLE_CASES = [
  {
    name: 'listed in different orders by the window manager and the application',
    args: [],
    // The first window, mapped again, comes last in the window manager's list.
    remap: true,
    expected: ['twin', 'first'],
  },
  {
    name: 'with accessible titles other than their X titles',
    args: ['--accessible-title', 'Another name'],
    remap: false,
    expected: ['first', 'twin'],
  },
];

for (const { name, args, remap, expected } of SAME_TITLE_CASES) {
  test(`two windows of the same title each get their own document's address: ${name}`, { skip }, async () => {
    const urls = { first: 'https://meet.example/first', twin: 'https://meet.example/twin' };
    const app = startFixture(['--title', 'Same title', '--document', urls.first, '--twin-document', urls.twin, ...args]);
    const ready = (list) => list?.length === 2 && list.every((window) => window.url !== undefined);
    await waitFor('both windows, and an address for each', async () => ready(await windowsOf(app.pid)));
    if (remap) app.stdin.write('remap\n');
    const want = expected.map((which) => ({ processId: app.pid, title: 'Same title', url: urls[which] }));
    const windows = await waitFor('each window with its own address', async () => {
      const list = await windowsOf(app.pid);
      return ready(list) && list.every((window, i) => window.url === want[i].url) ? list : null;
    }).catch(async (error) => {
      assert.deepEqual(await windowsOf(app.pid), want);
      throw error;
    });
    assert.deepEqual(windows, want);
    await stopApp(app);
  });
}

test('the tree of a known dialog: roles, frames on the screen, caps and expansion', { skip }, async () => {
  const zenity = startApp('zenity', ['--info', '--text', 'Hello there', '--title', 'Known dialog']);
  const expanded = await treeOf(zenity.pid, { expandWindowTitlePrefixes: ['Known'] }, ([window]) =>
    window.nodes.some((node) => node.role === 'AXButton'),
  );
  assert.equal(expanded.length, 1);
  const [window] = expanded;
  assert.equal(window.title, 'Known dialog');
  assert.equal(window.frame.length, 4);
  const button = window.nodes.find((node) => node.role === 'AXButton');
  assert.equal(button.title, 'OK');
  const label = window.nodes.find((node) => node.title === 'Hello there');
  assert.equal(label.role, 'AXStaticText');
  assert.equal(label.value, undefined, 'values only when asked for');
  // Screen coordinates: every shown node lies within its window.
  const [wx, wy, ww, wh] = window.frame;
  for (const node of window.nodes.filter((n) => n.frame)) {
    const [x, y, width, height] = node.frame;
    assert.ok(x >= wx && y >= wy && x + width <= wx + ww && y + height <= wy + wh, JSON.stringify(node));
  }
  // Depth-first pre-order: each node's depth is at most one more than the one before.
  window.nodes.forEach((node, i) => assert.ok(i === 0 ? node.depth === 0 : node.depth <= window.nodes[i - 1].depth + 1));
  const deepest = Math.max(...window.nodes.map((node) => node.depth));
  assert.ok(deepest >= 2);

  const cases = [
    { options: undefined, check: (w) => w.nodes.every((node) => node.depth === 0) },
    { options: { expandWindowTitlePrefixes: ['known'] }, check: (w) => w.nodes.every((node) => node.depth === 0) },
    { options: { expandWindowTitlePrefixes: [''], maxDepth: 1 }, check: (w) => Math.max(...w.nodes.map((n) => n.depth)) === 1 },
    { options: { expandWindowTitlePrefixes: [''], maxNodes: 3 }, check: (w) => w.nodes.length === 3 },
    { options: { expandWindowTitlePrefixes: [''], maxDepth: 100, maxNodes: 1e9 }, check: (w) => w.nodes.length === window.nodes.length },
  ];
  for (const { options, check } of cases) {
    const [read] = await presence().getAccessibilityTree(zenity.pid, options);
    assert.ok(check(read), `${JSON.stringify(options)} gave ${JSON.stringify(read.nodes)}`);
  }
  assert.deepEqual(await presence().getAccessibilityTree(zenity.pid, { maxNodes: 0 }), []);

  const [withValues] = await presence().getAccessibilityTree(zenity.pid, { expandWindowTitlePrefixes: [''], includeValues: true });
  assert.equal(withValues.nodes.find((node) => node.title === 'Hello there').value, 'Hello there');
  assert.deepEqual(await presence().getAccessibilityTree(999999999), []);
  await stopApp(zenity);
});

test('a hidden widget is listed without the placeholder frame its toolkit reports for it', { skip }, async () => {
  const fixture = startFixture(['--title', 'With a hidden label', '--hidden-label', 'Hidden label']);
  const [window] = await treeOf(fixture.pid, { expandWindowTitlePrefixes: [''] }, ([read]) =>
    read.nodes.some((node) => node.title === 'Hidden label'),
  );
  const shown = window.nodes.find((node) => node.title === 'Fixture ready');
  const hidden = window.nodes.find((node) => node.title === 'Hidden label');
  assert.equal(shown.frame.length, 4);
  assert.deepEqual(hidden, { depth: shown.depth, role: 'AXStaticText', title: 'Hidden label' });
  await stopApp(fixture);
});

test('an application that stops answering costs one time-out per call, within the budgets', { skip }, async () => {
  const url = 'https://meet.example/still-here';
  const frozen = startApp('zenity', ['--info', '--text', 'Frozen', '--title', 'Frozen dialog']);
  const answering = startFixture(['--title', 'Answering', '--document', url]);
  await treeOf(frozen.pid);
  await waitFor('the document address', async () => (await presence().getWindows([answering.pid]))[0]?.url);

  frozen.kill('SIGSTOP');
  try {
    // The bound: the 1.5 s budget plus the two 0.25 s time-outs that may be
    // under way; a little more for a loaded machine.
    const bound = 1500 + 2 * 250 + 400;
    let started = Date.now();
    const windows = await presence().getWindows([frozen.pid, answering.pid]);
    assert.ok(Date.now() - started < bound, `getWindows took ${Date.now() - started} ms`);
    // Titles come from the X server, which answers for a frozen client.
    assert.deepEqual(windows.find((window) => window.processId === frozen.pid), { processId: frozen.pid, title: 'Frozen dialog' });
    assert.equal(windows.find((window) => window.processId === answering.pid).url, url);

    started = Date.now();
    const tree = await presence().getAccessibilityTree(frozen.pid, { expandWindowTitlePrefixes: [''] });
    assert.ok(Date.now() - started < bound, `getAccessibilityTree took ${Date.now() - started} ms`);
    assert.ok(Array.isArray(tree));
    // The next call finds the thread free again.
    assert.equal((await presence().getWindows([answering.pid]))[0].url, url);
  } finally {
    frozen.kill('SIGCONT');
  }
  await Promise.all([frozen, answering].map(stopApp));
});

test('an application that exits during a walk leaves the walk with what it read', { skip }, async () => {
  const many = startFixture(['--title', 'Many rows', '--labels', '3000']);
  await treeOf(many.pid);
  const walking = presence().getAccessibilityTree(many.pid, { expandWindowTitlePrefixes: [''], maxNodes: 5000 });
  many.kill('SIGKILL');
  const windows = await walking;
  assert.ok(Array.isArray(windows));
  for (const window of windows) for (const node of window.nodes) assert.equal(typeof node.role, 'string');
  assert.deepEqual(await presence().getAccessibilityTree(many.pid), []);
});

test('many reads at once, with arbitrary limits, and workers that end mid-read: every read settles', { skip }, async () => {
  const many = startFixture(['--title', 'Busy rows', '--labels', '400']);
  const dialog = startApp('zenity', ['--info', '--text', 'Busy', '--title', 'Busy dialog']);
  await treeOf(many.pid);
  await treeOf(dialog.pid);

  // Seeded, so a failure can be replayed.
  let seed = 17;
  const random = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const pids = [many.pid, dialog.pid, 1, 0, 4294967295];
  const reads = [];
  for (let i = 0; i < 24; i += 1) {
    const pid = pids[random(pids.length)];
    if (random(3) === 0) {
      reads.push(presence().getWindows([pid, pids[random(pids.length)]]));
    } else {
      const options = {
        maxDepth: random(40),
        maxNodes: random(3) === 0 ? 0 : random(6000),
        includeValues: random(2) === 0,
        expandWindowTitlePrefixes: random(2) === 0 ? [''] : ['Busy', 'x'],
      };
      reads.push(presence().getAccessibilityTree(pid, options).then((windows) => ({ options, windows })));
    }
  }
  for (const result of await Promise.all(reads)) {
    if (Array.isArray(result)) continue;  // a window list
    const { options, windows } = result;
    assert.ok(Array.isArray(windows), JSON.stringify(options));
    const count = windows.reduce((sum, window) => sum + window.nodes.length, 0);
    assert.ok(count <= Math.min(options.maxNodes, 5000), JSON.stringify(options));
    for (const window of windows) for (const node of window.nodes) assert.ok(node.depth <= Math.min(options.maxDepth, 32));
  }

  // Workers whose environments end while their reads wait on the AT-SPI thread.
  const { Worker } = require('node:worker_threads');
  const script = `
    const { parentPort, workerData } = require('node:worker_threads');
    const presence = require(${JSON.stringify(path.join(__dirname, '..', '..', 'lib', 'index.js'))});
    presence.getAccessibilityTree(workerData, { expandWindowTitlePrefixes: [''], maxNodes: 5000 });
    presence.getWindows([workerData]);
    parentPort.postMessage('reading');`;
  for (let i = 0; i < 4; i += 1) {
    const worker = new Worker(script, { eval: true, workerData: many.pid });
    await new Promise((resolve) => worker.once('message', resolve));
    await worker.terminate();
  }
  // The thread is still there for the next read.
  const [window] = await presence().getAccessibilityTree(dialog.pid, { expandWindowTitlePrefixes: [''] });
  assert.ok(window.nodes.some((node) => node.role === 'AXButton'));
  await Promise.all([many, dialog].map(stopApp));
});

test('without a display or an accessibility bus nothing aborts: no applications, no window or tree list', { skip: process.platform === 'linux' ? false : 'Linux only' }, () => {
  const probe = `
    const presence = require(${JSON.stringify(path.join(__dirname, '..', '..', 'lib', 'index.js'))});
    (async () => {
      const windows = await presence.getWindows([process.pid]);
      const tree = await presence.getAccessibilityTree(process.pid);
      console.log(JSON.stringify({ apps: presence.getRunningApps(), windows, tree }));
    })();`;
  // Nothing of the session; only what finds node and the build under test.
  const bare = { PATH: process.env.PATH, HOME: process.env.HOME };
  for (const name of ['QUORVEL_NATIVE_DIR', 'LD_PRELOAD', 'ASAN_OPTIONS', 'UBSAN_OPTIONS']) {
    if (process.env[name] !== undefined) bare[name] = process.env[name];
  }
  const variants = [
    { name: 'no display, no buses', env: bare, expected: { apps: [], windows: null, tree: null } },
    // A bus address that leads nowhere: libatspi's start fails, which must
    // not end the process on the next call.
    {
      name: 'an accessibility bus that cannot be reached',
      env: { ...bare, AT_SPI_BUS_ADDRESS: 'unix:path=/nonexistent/quorvel-a11y-bus' },
      expected: { apps: [], windows: null, tree: null },
    },
  ];
  if (session.env) {
    variants.push({
      name: 'a display without an accessibility bus',
      env: { ...bare, DISPLAY: session.env.DISPLAY, AT_SPI_BUS_ADDRESS: 'unix:path=/nonexistent/quorvel-a11y-bus' },
      expected: { windows: [], tree: null },
    });
  }
  for (const { name, env, expected } of variants) {
    const result = spawnSync(process.execPath, ['-e', probe], { env, encoding: 'utf8', timeout: 20000 });
    assert.equal(result.status, 0, `${name}: ${result.stderr}`);
    const answer = JSON.parse(result.stdout);
    for (const key of Object.keys(expected)) assert.deepEqual(answer[key], expected[key], `${name}: ${result.stdout}`);
  }
});

// What a module on a Wayland session sees of a native Wayland application:
// it is on the accessibility bus, and the X server (none here: the module's
// process has no DISPLAY; the application runs on the test's X server)
// knows nothing of it.
test('applications the X server does not list come from the accessibility bus, with their windows\' titles and addresses', { skip }, async () => {
  const address = 'https://meet.example/native';
  const fixture = startFixture(['--title', 'Native window', '--document', address]);
  await waitFor('the fixture with its address', async () =>
    ((await presence().getWindows([fixture.pid])) ?? []).some((window) => window.url === address));
  const script = `
    const presence = require(${JSON.stringify(path.join(__dirname, '..', '..', 'lib', 'index.js'))});
    (async () => {
      const app = presence.getRunningApps().find((entry) => entry.processId === ${fixture.pid});
      const owner = presence.getOwningApps([${fixture.pid}])[0];
      const windows = await presence.getWindows([${fixture.pid}, 1]);
      const none = await presence.getWindows([]);
      console.log(JSON.stringify({ app, owner, windows, none }));
    })();`;
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.QUORVEL_PLATFORM;
  const child = spawnSync(process.execPath, ['-e', script], { env, encoding: 'utf8', timeout: 30000 });
  assert.equal(child.status, 0, child.stderr);
  const { app, owner, windows, none } = JSON.parse(child.stdout);
  assert.equal(app?.processId, fixture.pid, 'a running application');
  assert.ok(app.processName.length > 0, JSON.stringify(app));
  assert.deepEqual(owner, app, 'its own owner');
  assert.deepEqual(windows, [{ processId: fixture.pid, title: 'Native window', url: address }]);
  assert.deepEqual(none, []);
  await stopApp(fixture);
});

// getRunningApps answers on the JavaScript thread, and callers (getOwningApps,
// a detector) ask it often: an application that stopped answering costs one
// time-out, then is left out while that time-out is remembered.
test('a frozen application on the accessibility bus costs the application list one time-out, not one per call', { skip }, async () => {
  const frozen = startApp('zenity', ['--info', '--text', 'Frozen', '--title', 'Frozen for the list']);
  await waitFor('the frozen one on the bus', async () => ((await presence().getWindows([frozen.pid])) ?? []).length > 0);
  frozen.kill('SIGSTOP');
  try {
    const script = `
      const presence = require(${JSON.stringify(path.join(__dirname, '..', '..', 'lib', 'index.js'))});
      const calls = [];
      for (let i = 0; i < 4; i += 1) {
        const started = performance.now();
        const listed = presence.getRunningApps().some((app) => app.processId === ${frozen.pid});
        calls.push({ ms: performance.now() - started, listed });
      }
      console.log(JSON.stringify(calls));`;
    // Without an X server, as on a Wayland session: the bus alone lists it.
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.QUORVEL_PLATFORM;
    const child = spawnSync(process.execPath, ['-e', script], { env, encoding: 'utf8', timeout: 30000 });
    assert.equal(child.status, 0, child.stderr);
    const calls = JSON.parse(child.stdout);
    assert.ok(calls.every((call) => !call.listed), JSON.stringify(calls));
    // Each later call asks it nothing: well under one 250 ms time-out.
    for (const call of calls.slice(1)) assert.ok(call.ms < 200, JSON.stringify(calls));
  } finally {
    frozen.kill('SIGCONT');
  }
  await stopApp(frozen);
});
