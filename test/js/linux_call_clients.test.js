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
const { useLinuxSession } = require('./helpers/desktop_session');
const { stopAll, waitFor } = require('./helpers/gtk_apps');
const { missingCallClientsReason, startMumble, sipAgents } = require('./helpers/call_clients');
const { bin } = require('./helpers/cli');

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

const wholeRead = Object.freeze({ expandWindowTitlePrefixes: [''], maxDepth: 32, maxNodes: 5000, reportCutShort: true });
const titlesIn = (windows) => windows.flatMap((window) => window.nodes.map((node) => node.title ?? ''));

// Reads with the road QUORVEL_ATSPI_ROAD names, or the module's own choice.
async function readBy(road, pid, options) {
  if (road === undefined) delete process.env.QUORVEL_ATSPI_ROAD;
  else process.env.QUORVEL_ATSPI_ROAD = road;
  try {
    return await presence().getAccessibilityTree(pid, options);
  } finally {
    delete process.env.QUORVEL_ATSPI_ROAD;
  }
}

test('a Qt application read every way stays alive, and its tree holds its call controls', { skip, timeout: 120000 }, async (t) => {
  const mumble = startMumble();
  const pid = mumble.pid;
  await waitFor('Mumble on the accessibility bus with its toolbar', async () => {
    if (!running(pid)) throw new Error('Mumble ended before it reached the bus');
    const windows = await presence().getAccessibilityTree(pid, { expandWindowTitlePrefixes: ['Mumble'], maxDepth: 8 });
    return titlesIn(windows ?? []).includes('Mute Self');
  });

  // Every road the module has, with and without values; the window list
  // and the tool. A request the application's bridge cannot take ends it.
  const reads = [
    ['the module\'s choice', () => readBy(undefined, pid, wholeRead)],
    ['element by element', () => readBy('element', pid, wholeRead)],
    ['element by element, with values', () => readBy('element', pid, { ...wholeRead, includeValues: true })],
    ['the listing', () => readBy('cache', pid, wholeRead)],
    ['the subtrees', () => readBy('tree', pid, wholeRead)],
    ['the default options', () => presence().getAccessibilityTree(pid)],
    ['its windows', () => presence().getWindows([pid])],
    ['the tool', () => spawnSync(process.execPath, [bin, 'tree', String(pid), '--expand', '', '--values'],
      { encoding: 'utf8', timeout: 60000, env: { ...process.env, QUORVEL_PLATFORM: '' } })],
  ];
  for (const [what, read] of reads) {
    await read();
    assert.ok(running(pid), `Mumble ended after a read of ${what}`);
  }

  // Read whole, within the budget, with its controls: the application
  // answered every request above, and still answers.
  const read = await readBy(undefined, pid, wholeRead);
  assert.deepEqual(read.cutShort, [], JSON.stringify(read.cutShort));
  const main = read.windows.find((window) => window.title.startsWith('Mumble --'));
  assert.ok(main, `the main window among ${JSON.stringify(read.windows.map((w) => w.title))}`);
  const titles = titlesIn([main]);
  for (const control of ['Mute Self', 'Deafen Self', 'Connect', 'Disconnect']) {
    assert.ok(titles.includes(control), `"${control}" in ${JSON.stringify(titles)}`);
  }
  const windows = await presence().getWindows([pid]);
  assert.ok(windows.some((window) => window.title === main.title), JSON.stringify(windows));
  t.diagnostic(`Mumble: ${read.windows.length} windows, ${read.windows.reduce((n, w) => n + w.nodes.length, 0)} nodes`);
  assert.ok(running(pid));
});
