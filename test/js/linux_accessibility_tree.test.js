'use strict';
// Accessibility trees of real GTK applications at the bus's pace: the
// application's cached listing and the walk element by element give the same
// tree, a slow application that answers is read whole, concurrent reads of a
// frozen application each keep the budget, reads queued behind long ones
// spend their own budget waiting, and a read cut short says so to a caller
// that asks.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const util = require('node:util');
const { spawnSync } = require('node:child_process');
const { hasCommand, needs } = require('./helpers/missing_tool');
const { readBy, wholeRead } = require('./helpers/tree_roads');
const { useLinuxSession } = require('./helpers/desktop_session');
const { missingApplicationsReason, startApp, startFixture, stopApp, stopAll, waitFor } = require('./helpers/gtk_apps');
const { poolThreads } = require('./helpers/thread_pool');

const session = useLinuxSession();
const skip = session.skip || missingApplicationsReason();
const presence = () => require('../../lib/index.js');

test.after(stopAll);

const countNodes = (windows) => windows.reduce((sum, window) => sum + window.nodes.length, 0);
// Each window's node titles, in order.
const titlesOf = (read) => read.windows.map((window) => window.nodes.map((node) => node.title ?? ''));


// The tree once the application has reached the bus with at least `least` nodes.
const treeWith = (pid, options, least) =>
  waitFor(`${least} nodes of ${pid}`, async () => {
    const windows = await presence().getAccessibilityTree(pid, options);
    return Array.isArray(windows) && countNodes(windows) >= least ? windows : null;
  });

// Once two whole reads in a row are the same, frames included: the
// application has laid its windows out.
function settledTree(pid) {
  let last = null;
  return waitFor(`the layout of ${pid} to settle`, async () => {
    const previous = last;
    last = await readBy('element-by-element', pid, wholeRead);
    return previous !== null && util.isDeepStrictEqual(previous, last);
  });
}

test('the cached listing and the walk element by element give the same tree, node for node', { skip }, async () => {
  const fixture = startFixture(['--title', 'Both roads', '--labels', '300', '--hidden-label', 'Hidden', '--document', 'https://meet.example/x']);
  const dialog = startApp('zenity', ['--question', '--text', 'Both roads?', '--title', 'Roads dialog']);
  await treeWith(fixture.pid, { expandWindowTitlePrefixes: [''], maxNodes: 5000, maxDepth: 32 }, 300);
  await treeWith(dialog.pid, { expandWindowTitlePrefixes: [''] }, 3);
  // Windows still being laid out move their elements between two reads.
  await settledTree(fixture.pid);
  await settledTree(dialog.pid);

  const cases = [
    { pid: fixture.pid, options: { expandWindowTitlePrefixes: [''], maxNodes: 5000, maxDepth: 32 } },
    { pid: fixture.pid, options: { expandWindowTitlePrefixes: [''], maxNodes: 5000, maxDepth: 32, includeValues: true } },
    { pid: fixture.pid, options: { expandWindowTitlePrefixes: ['Both'], maxNodes: 120, maxDepth: 32 } },
    { pid: fixture.pid, options: { expandWindowTitlePrefixes: [''], maxNodes: 5000, maxDepth: 2 } },
    { pid: fixture.pid, options: { expandWindowTitlePrefixes: ['nothing'], maxNodes: 5000 } },
    { pid: dialog.pid, options: { expandWindowTitlePrefixes: [''], includeValues: true } },
  ];
  const reads = [];
  for (const { pid, options } of cases) {
    const label = JSON.stringify(options);
    const byElement = await readBy('element-by-element', pid, { ...options, reportCutShort: true });
    const byListing = await readBy('listing', pid, { ...options, reportCutShort: true });
    const bySubtrees = await readBy('subtrees', pid, { ...options, reportCutShort: true });
    assert.ok(byElement.windows.length > 0, label);
    assert.ok(countNodes(byElement.windows) > 0, label);
    // No read ran out of time or lost the application, so all are whole
    // within the same caps.
    for (const read of [byElement, byListing, bySubtrees]) {
      assert.ok(!read.cutShort.includes('time') && !read.cutShort.includes('unanswered'), `${label}: ${read.cutShort}`);
    }
    assert.deepEqual(byListing, byElement, label);
    assert.deepEqual(bySubtrees, byElement, label);
    reads.push(byElement);
  }
  // The module's own choice gives the same, and the whole fixture.
  assert.deepEqual(await readBy(undefined, fixture.pid, cases[0].options), reads[0].windows);
  // The Mac's request for web content is accepted and changes nothing here.
  const webContent = { ...cases[0].options, enableWebContent: true, enhancedUserInterface: true };
  assert.deepEqual(await readBy(undefined, fixture.pid, webContent), reads[0].windows);
  const titled = (title) => reads[0].windows[0].nodes.find((node) => node.title === title);
  assert.ok(titled('Row 299'));
  assert.equal(titled('Fixture ready').frame.length, 4);
  assert.ok(reads[0].windows[0].nodes.some((node) => node.title === 'Hidden' && node.frame === undefined));
  await Promise.all([fixture, dialog].map(stopApp));
});

test("a row too long for the listing to pay reads the same on the application's socket, through the bus and element by element", { skip }, async () => {
  // 1,200 labels in one box: GTK's bridge lists each of them in time that
  // grows with the row, so the module's choice asks their roles one by one.
  const labels = 1200;
  const wide = startFixture(['--title', 'Long row', '--labels', String(labels)]);
  const hasLast = (read) => titlesOf(read).flat().includes(`Row ${labels - 1}`);
  const byElement = await waitFor('the long row on the bus', async () => {
    const read = await readBy('element-by-element', wide.pid, wholeRead);
    return read.cutShort.length === 0 && hasLast(read) ? read : null;
  });
  for (const [label, direct] of [['its socket', undefined], ['the bus', '0']]) {
    if (direct === undefined) delete process.env.QUORVEL_ATSPI_DIRECT;
    else process.env.QUORVEL_ATSPI_DIRECT = direct;
    try {
      for (const road of [undefined, 'subtrees', 'listing']) {
        assert.deepEqual(await readBy(road, wide.pid, wholeRead), byElement, `${label}, ${road ?? "the module's choice"}`);
      }
    } finally {
      delete process.env.QUORVEL_ATSPI_DIRECT;
    }
  }
  await stopApp(wide);
});

test("a table, whose cells its application lists only when asked, reads the same by the module's choice as element by element", { skip }, async () => {
  // GTK's bridge lists no cell of a table (an element that manages its
  // descendants) in bulk, and tells no child count for it in its listing.
  const table = startFixture(['--title', 'Table rows', '--list-rows', '20', '--labels', '10']);
  const deep = wholeRead;
  const hasCell = (read) => read.windows.some((window) => window.nodes.some((node) => node.title === 'Cell 19'));
  await waitFor('the table on the bus', async () => hasCell(await readBy('element-by-element', table.pid, deep)));
  for (const options of [deep, { ...deep, maxDepth: 1 }, { ...deep, maxNodes: 100 }, { ...deep, includeValues: true }]) {
    const label = JSON.stringify(options);
    const byElement = await readBy('element-by-element', table.pid, options);
    assert.deepEqual(await readBy(undefined, table.pid, options), byElement, label);
    if (options.maxDepth === 1) assert.deepEqual(byElement.cutShort, ['maxDepth'], label);
    else assert.ok(hasCell(byElement), label);
  }
  await stopApp(table);
});

test('an application that answers late, within the time-out, gives its whole tree every time', { skip }, async () => {
  const labels = 100;
  // Its main loop stalls 170 ms twice a second: a read of its ~100 nodes
  // takes well under that, so some of the reads below wait on a stall.
  const slow = startFixture(['--title', 'Slow rows', '--labels', String(labels), '--stall-ms', '170']);
  const options = wholeRead;
  const first = await waitFor('the slow application on the bus', async () => {
    const read = await presence().getAccessibilityTree(slow.pid, options);
    return read !== null && read.cutShort.length === 0 && titlesOf(read).flat().includes(`Row ${labels - 1}`) ? read : null;
  });
  for (const road of ['element-by-element', 'listing', 'subtrees', undefined]) {
    for (let i = 0; i < 4; i += 1) {
      const read = await readBy(road, slow.pid, options);
      assert.deepEqual(read.cutShort, [], `${road} ${i}`);
      assert.deepEqual(titlesOf(read), titlesOf(first), `${road} ${i}`);
    }
  }
  // Its direct children, as a caller without prefixes reads them; what lies
  // below them is named as left unread.
  const shallow = await presence().getAccessibilityTree(slow.pid, { reportCutShort: true });
  assert.equal(shallow.windows.length, 1);
  assert.ok(shallow.windows[0].nodes.length > 0);
  assert.deepEqual(shallow.cutShort, ['unexpanded']);
  await stopApp(slow);
});

test('an application whose listing answers 400 ms late, well within the call, gives its whole tree', { skip }, async () => {
  // One answer, its listing, takes 400 ms: longer than one request's 250 ms
  // time-out, but the listing is given the rest of the call's budget, so it
  // is a slow answer that arrives, and is used. (A rule that gave up on an
  // application after any answer of 225 ms or more read nothing here.)
  const labels = 300;
  const late = startFixture(['--title', 'Late listing', '--labels', String(labels), '--slow-states-ms', '400']);
  const options = wholeRead;
  const whole = await waitFor('the late application on the bus', async () => {
    const read = await readBy('element-by-element', late.pid, options);
    const listed = titlesOf(read).flat();
    return read.cutShort.length === 0 && listed.includes(`Row ${labels - 1}`) && listed.includes('Slow states') ? read : null;
  });
  for (const road of ['listing', undefined]) {
    for (let i = 0; i < 3; i += 1) {
      const started = performance.now();
      const read = await readBy(road, late.pid, options);
      const took = performance.now() - started;
      assert.deepEqual(read.cutShort, [], `${road} ${i}`);
      assert.deepEqual(titlesOf(read), titlesOf(whole), `${road} ${i}`);
      // It was the listing that answered: the element-by-element road does not wait on the slow states.
      assert.ok(took >= 400, `${road} ${i}: ${took} ms`);
    }
  }
  await stopApp(late);
});

test('concurrent reads of a frozen application each settle within the budget', { skip }, async () => {
  const frozen = startApp('zenity', ['--info', '--text', 'Frozen', '--title', 'Frozen for all']);
  await treeWith(frozen.pid, { expandWindowTitlePrefixes: [''] }, 1);
  frozen.kill('SIGSTOP');
  try {
    // The budget plus the two time-outs a read may have under way, and a
    // margin for a loaded machine.
    const bound = 1500 + 2 * 250 + 400;
    // More calls than the host has worker threads.
    const reads = Array.from({ length: poolThreads() + 8 }, (_, index) => {
      const started = Date.now();
      const options = { expandWindowTitlePrefixes: index % 2 === 0 ? [''] : [], reportCutShort: true };
      return presence().getAccessibilityTree(frozen.pid, options).then((read) => ({ read, took: Date.now() - started }));
    });
    for (const { read, took } of await Promise.all(reads)) {
      assert.ok(took < bound, `a read took ${took} ms`);
      assert.deepEqual(read.windows, []);
      assert.ok(read.cutShort.includes('unanswered') || read.cutShort.includes('time'), String(read.cutShort));
    }
  } finally {
    frozen.kill('SIGCONT');
  }
  // Answering again, it is read again once the time-out is behind it.
  await treeWith(frozen.pid, { expandWindowTitlePrefixes: [''] }, 1);
  await stopApp(frozen);
});

test('a frozen application costs only itself: eight callers at once get every other application\'s titles, addresses and trees whole', { skip }, async () => {
  // Started first, so its id comes first in every read of both.
  const frozen = startApp('zenity', ['--info', '--text', 'Frozen', '--title', 'Frozen for windows']);
  const address = 'https://meet.example/answering';
  const answering = startFixture(['--title', 'Answering', '--labels', '20', '--document', address]);
  const wholeNodes = countNodes(await treeWith(answering.pid, { ...wholeRead, reportCutShort: false }, 20));
  await treeWith(frozen.pid, { expandWindowTitlePrefixes: [''] }, 1);
  const answeringWindow = { processId: answering.pid, title: 'Answering', url: address };
  await waitFor('the answering window with its address', async () =>
    ((await presence().getWindows([answering.pid])) ?? []).some((w) => util.isDeepStrictEqual(w, answeringWindow)));
  frozen.kill('SIGSTOP');
  try {
    // The budget plus the two time-outs a read may have under way, and a
    // margin for a loaded machine.
    const bound = 1500 + 2 * 250 + 400;
    const timed = (read) => {
      const started = performance.now();
      return read.then((result) => ({ result, took: performance.now() - started }));
    };
    const callers = Array.from({ length: 8 }, () => Promise.all([
      timed(presence().getWindows([frozen.pid, answering.pid])),
      timed(presence().getAccessibilityTree(answering.pid, wholeRead)),
    ]));
    const answers = await Promise.all(callers);
    // One time-out for all of them: the callers queued behind it skip the
    // application (each waiting out its own would take 8 x 250 ms).
    const last = Math.max(...answers.flat().map(({ took }) => took));
    assert.ok(last < 5 * 250, `the last caller settled after ${last} ms`);
    for (const [index, [windows, tree]] of answers.entries()) {
      assert.ok(windows.took < bound, `caller ${index}: the windows took ${windows.took} ms`);
      assert.ok(tree.took < bound, `caller ${index}: the tree took ${tree.took} ms`);
      // The frozen one's title still comes from the X server.
      assert.deepEqual(windows.result, [{ processId: frozen.pid, title: 'Frozen for windows' }, answeringWindow], `caller ${index}`);
      assert.deepEqual(tree.result.cutShort, [], `caller ${index}`);
      assert.equal(countNodes(tree.result.windows), wholeNodes, `caller ${index}`);
    }
  } finally {
    frozen.kill('SIGCONT');
  }
  await stopApp(frozen);
  await stopApp(answering);
});

test('reads queued behind long ones, for worker threads and the AT-SPI thread, are cut short by time within their own budget', { skip }, async () => {
  // A read of this one lasts its whole budget: its listing takes 2.5 s.
  const slow = startFixture(['--title', 'Long reads', '--labels', '20', '--slow-states-ms', '2500']);
  const address = 'https://meet.example/queued';
  const healthy = startFixture(['--title', 'Quick reads', '--labels', '20', '--document', address]);
  const frozen = startApp('zenity', ['--info', '--text', 'Frozen', '--title', 'Frozen behind']);
  const deep = wholeRead;
  const wholeNodes = countNodes(await treeWith(healthy.pid, { ...deep, reportCutShort: false }, 20));
  await treeWith(frozen.pid, { expandWindowTitlePrefixes: [''] }, 1);
  const quickWindows = [{ processId: healthy.pid, title: 'Quick reads', url: address }];
  await waitFor('the quick window with its address', async () =>
    util.isDeepStrictEqual(await presence().getWindows([healthy.pid]), quickWindows));
  await waitFor('the slow application on the bus', async () => {
    const read = await readBy('element-by-element', slow.pid, deep);
    return read.windows.some((window) => window.nodes.some((node) => node.title === 'Slow states'));
  });
  frozen.kill('SIGSTOP');
  try {
    // As many long reads as there are worker threads, then twelve more
    // behind them: a quick application's and a frozen one's, and the quick
    // one's windows. Each settles within the budget of its own call (plus
    // the two time-outs a read may have under way, and a margin for a
    // loaded machine), and the ones behind, whose budgets are spent waiting,
    // ask no application: a budget that started when a worker thread took
    // the call would read the quick application whole, well after its
    // caller's 1.5 s.
    const bound = 1500 + 2 * 250 + 400;
    const behind = Array.from({ length: 12 }, (_, index) => (index % 2 === 0 ? healthy.pid : frozen.pid));
    const pids = [...Array(poolThreads()).fill(slow.pid), ...behind];
    const timed = (read) => {
      const started = performance.now();
      return read.then((result) => ({ result, took: performance.now() - started }));
    };
    const reads = pids.map((pid) => timed(presence().getAccessibilityTree(pid, deep)).then((timing) => ({ pid, ...timing })));
    const windows = timed(presence().getWindows([healthy.pid]));
    const settled = await Promise.all(reads);
    // The windows' titles come from the X server; their addresses would have been asked of the application.
    const { result: titlesOnly, took: windowsTook } = await windows;
    assert.ok(windowsTook < bound, `the windows took ${windowsTook} ms`);
    assert.deepEqual(titlesOnly, [{ processId: healthy.pid, title: 'Quick reads' }]);
    for (const [index, { pid, result: read, took }] of settled.entries()) {
      const label = `read ${index} of ${pid === slow.pid ? 'the slow' : pid === healthy.pid ? 'the quick' : 'the frozen'} application`;
      assert.ok(took < bound, `${label} took ${took} ms`);
      // The quick application always answers; the others may be found not to.
      assert.ok(read.cutShort.includes('time') || (pid !== healthy.pid && read.cutShort.includes('unanswered')),
        `${label}: ${read.cutShort}`);
      assert.ok(countNodes(read.windows) < wholeNodes, `${label}: ${countNodes(read.windows)} of ${wholeNodes} nodes`);
    }
  } finally {
    frozen.kill('SIGCONT');
  }
  // Asked again afterwards, with a budget of its own, the quick one is read whole.
  assert.deepEqual((await presence().getAccessibilityTree(healthy.pid, deep)).cutShort, []);
  await Promise.all([slow, healthy, frozen].map(stopApp));
});

test('a read cut short by a cap says which, to a caller that asks; others get the plain list', { skip }, async () => {
  const many = startFixture(['--title', 'Capped rows', '--labels', '400']);
  const deep = { expandWindowTitlePrefixes: [''], maxDepth: 32, maxNodes: 5000 };
  const all = countNodes(await treeWith(many.pid, deep, 400));

  const cases = [
    { options: { ...deep }, cutShort: [], nodes: all },
    { options: { ...deep, maxNodes: 100 }, cutShort: ['maxNodes'], nodes: 100 },
    { options: { ...deep, maxNodes: all }, cutShort: [], nodes: all },
    { options: { ...deep, maxNodes: 0 }, cutShort: ['maxNodes'], nodes: 0 },
    { options: { ...deep, maxDepth: 1 }, cutShort: ['maxDepth'] },
    // A window that is not expanded lists its direct children; what lies
    // below them is named, whatever maxDepth says.
    { options: { maxDepth: 1 }, cutShort: ['unexpanded'] },
    { options: { expandWindowTitlePrefixes: ['Other'], maxDepth: 32 }, cutShort: ['unexpanded'] },
  ];
  for (const road of ['element-by-element', undefined]) {
    for (const { options, cutShort, nodes } of cases) {
      const label = `${road} ${JSON.stringify(options)}`;
      const report = await readBy(road, many.pid, { ...options, reportCutShort: true });
      assert.deepEqual(Object.keys(report), ['windows', 'cutShort'], label);
      assert.deepEqual(report.cutShort, cutShort, label);
      if (nodes !== undefined) assert.equal(countNodes(report.windows), nodes, label);
      // Without asking: the same windows, as a plain list.
      const plain = await readBy(road, many.pid, { ...options, reportCutShort: false });
      assert.ok(Array.isArray(plain), label);
      assert.deepEqual(plain, report.windows, label);
    }
  }
  await assert.rejects(async () => presence().getAccessibilityTree(many.pid, { reportCutShort: 'yes' }), {
    name: 'TypeError',
    message: 'Process id and tree options expected',
  });
  await stopApp(many);
});

test("a Chromium page reads the same by the module's choice as element by element", { skip }, async (t) => {
  if (!needs(t, hasCommand('chromium'), 'chromium')) return;
  // Accessibility on before the browser starts, as a screen reader has it;
  // the page's own tree only when forced.
  const enabled = spawnSync('dbus-send', ['--session', '--dest=org.a11y.Bus', '/org/a11y/bus',
    'org.freedesktop.DBus.Properties.Set', 'string:org.a11y.Status', 'string:IsEnabled', 'variant:boolean:true']);
  assert.equal(enabled.status, 0, String(enabled.stderr));
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-page-'));
  const items = Array.from({ length: 40 }, (_, index) => `<li>Item ${index}</li>`).join('');
  fs.writeFileSync(path.join(dir, 'list.html'), '<!DOCTYPE html><html><head><meta charset="utf-8"><title>Forty items</title>' +
    `</head><body><ul>${items}</ul><button>Last button</button></body></html>`);
  process.env.ACCESSIBILITY_ENABLED = '1';
  const browser = startApp('chromium', ['--no-sandbox', '--no-first-run', '--no-default-browser-check',
    '--password-store=basic', '--disable-gpu', '--disable-breakpad', '--force-renderer-accessibility',
    `--user-data-dir=${path.join(dir, 'profile')}`, `file://${path.join(dir, 'list.html')}`], { group: true });
  delete process.env.ACCESSIBILITY_ENABLED;
  try {
    const options = wholeRead;
    const hasButton = (windows) => windows.some((window) => window.nodes.some((node) => node.title === 'Last button'));
    // Until the page has settled: two reads in a row the same.
    let last = null;
    let unread = 0;
    await waitFor('the page on the bus, settled', async () => {
      const previous = last;
      last = await readBy('element-by-element', browser.pid, options);
      if (last === null) unread += 1;
      const whole = last !== null && hasButton(last.windows) && last.cutShort.length === 0;
      return whole && previous !== null && util.isDeepStrictEqual(previous, last) ? last : null;
    }, 90000).catch((error) => {
      const nodes = last === null ? 0 : last.windows.reduce((sum, window) => sum + window.nodes.length, 0);
      throw new Error(`${error.message}: last read ${nodes} nodes, cut short by ${last && last.cutShort}; ${unread} reads answered null`);
    });
    // The page read in bulk (its windows' subtrees; its cached listing may
    // not hold the page yet) and by the module's choice: the same tree.
    const byElement = await readBy('element-by-element', browser.pid, options);
    const bySubtrees = await readBy('subtrees', browser.pid, options);
    const chosen = await readBy(undefined, browser.pid, options);
    assert.deepEqual(byElement.cutShort, []);
    assert.ok(hasButton(byElement.windows));
    assert.deepEqual(bySubtrees, byElement);
    assert.deepEqual(chosen, byElement);
    const titles = byElement.windows.flatMap((window) => window.nodes.map((node) => node.title));
    assert.ok(titles.indexOf('Item 39') > titles.indexOf('Item 0') && titles.indexOf('Item 0') >= 0, 'the items in order');
  } finally {
    await stopApp(browser);
    // Its helper processes may still be writing to the profile as they end.
    fs.rmSync(dir, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  }
});

test('a listing that outlasts the budget cuts the read short by time; the next reads go element by element', { skip }, async () => {
  // Its listing takes 2.5 s (one element's states are that slow); its
  // elements one by one answer at once.
  const slow = startFixture(['--title', 'Slow listing', '--labels', '20', '--slow-states-ms', '2500']);
  const hasSlowElement = (windows) => windows.some((window) => window.nodes.some((node) => node.title === 'Slow states'));
  const options = wholeRead;
  const readWhole = (road) => waitFor(`the application read whole (${road})`, async () => {
    const next = await readBy(road, slow.pid, options);
    return next.cutShort.length === 0 ? next : null;
  });
  await waitFor('the application on the bus', async () => hasSlowElement((await readBy('element-by-element', slow.pid, options)).windows));
  // A road the caller forces stays forced.
  assert.deepEqual(await readBy('listing', slow.pid, options), { windows: [], cutShort: ['time'] }, 'listing');
  // Answering again once the listing is made, it is read whole.
  assert.ok(hasSlowElement((await readWhole('element-by-element')).windows));
  // The module's own choice: the first read in bulk comes too late; the
  // next ones, element by element, give the tree instead of nothing again.
  assert.deepEqual(await readBy(undefined, slow.pid, options), { windows: [], cutShort: ['time'] }, 'first bulk read');
  assert.ok(hasSlowElement((await readWhole(undefined)).windows));
  await stopApp(slow);
});
