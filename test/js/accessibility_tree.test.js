'use strict';
// getAccessibilityTree as JavaScript sees it: options, results and budgets.
const test = require('node:test');
const assert = require('node:assert/strict');
const { presence, macsim } = require('./helpers/env');
const { watchEventLoop } = require('./helpers/event_loop');
const { holdThreadPool } = require('./helpers/thread_pool');

const TREE_EXPECTED = { name: 'TypeError', message: 'Process id and tree options expected' };
const PID = 4242;

test.beforeEach(() => {
  macsim.reset();
  macsim.setAccessibilityTrusted(true);
});

// label0 > label1 > ... nested `levels` deep, each titled with its label.
function chain(label, levels, depth = 0) {
  if (depth === levels) return [];
  return [{ role: 'AXGroup', title: `${label}${depth}`, children: chain(label, levels, depth + 1) }];
}

function setWindows(windows, pid = PID) {
  macsim.setAccessibilityApplication(pid, { label: 'application', windows });
}

function depths(window) {
  return window.nodes.map((node) => node.depth);
}

// Resolves once a read that does run has settled, then tells which process
// ids were asked for since the last reset: none for calls that queued nothing.
async function processesAsked() {
  await presence.getAccessibilityTree(1, { maxNodes: 0 });
  return macsim.applicationElementCreations().slice(0, -1);
}

test('windows and nodes come back with their properties in order, empty texts left out', async () => {
  setWindows([
    {
      title: 'Standup',
      position: [10, 20],
      size: [800, 600],
      children: [
        {
          role: 'AXButton',
          description: 'Leave call',
          title: 'Leave',
          value: 'pressed',
          identifier: 'leave',
          position: [1.5, 2],
          size: [3, 4],
        },
        { role: 'AXGroup', position: [5, 6] },
        { position: [0, 0], size: [1, 1] },
      ],
    },
    { title: '' },
  ]);
  const windows = await presence.getAccessibilityTree(PID, { includeValues: true });
  assert.deepEqual(windows, [
    {
      title: 'Standup',
      frame: [10, 20, 800, 600],
      nodes: [
        {
          depth: 0,
          role: 'AXButton',
          name: 'Leave call',
          title: 'Leave',
          value: 'pressed',
          identifier: 'leave',
          frame: [1.5, 2, 3, 4],
        },
        { depth: 0, role: 'AXGroup' },
        { depth: 0, role: '', frame: [0, 0, 1, 1] },
      ],
    },
    { title: '', nodes: [] },
  ]);
  assert.deepEqual(Object.keys(windows[0]), ['title', 'frame', 'nodes']);
  assert.deepEqual(Object.keys(windows[1]), ['title', 'nodes']);
  assert.deepEqual(Object.keys(windows[0].nodes[0]), ['depth', 'role', 'name', 'title', 'value', 'identifier', 'frame']);
});

test('without options: depth 8, 800 nodes, no values, no prefixes', async () => {
  const many = Array.from({ length: 900 }, (_, i) => ({ role: 'AXRow', title: `row ${i}`, value: 'v' }));
  setWindows([{ title: 'Deep', children: chain('d', 12) }, { title: 'Wide', children: many }]);
  for (const args of [[PID], [PID, undefined], [PID, {}], [PID, []], [PID, undefined, 'ignored']]) {
    const windows = await presence.getAccessibilityTree(...args);
    assert.deepEqual(
      windows.map((window) => window.nodes.length),
      [1, 799],
      `args ${args.length}`,
    );
    assert.ok(windows[1].nodes.every((node) => !('value' in node)));
  }
  const expanded = await presence.getAccessibilityTree(PID, { expandWindowTitlePrefixes: ['Deep'] });
  assert.deepEqual(depths(expanded[0]), [0, 1, 2, 3, 4, 5, 6, 7, 8]);
});

test('limits are capped: depth at 32, nodes at 5000; 0 and -0 are accepted', async () => {
  const many = Array.from({ length: 5100 }, () => ({ role: 'AXCell' }));
  setWindows([{ title: 'Deep', children: chain('d', 40) }, { title: 'Wide', children: many }]);
  const capped = await presence.getAccessibilityTree(PID, {
    maxDepth: 100,
    maxNodes: 1e9,
    expandWindowTitlePrefixes: [''],
  });
  assert.equal(capped[0].nodes.length, 33);
  assert.equal(Math.max(...depths(capped[0])), 32);
  assert.equal(capped[0].nodes.length + capped[1].nodes.length, 5000);

  const shallow = await presence.getAccessibilityTree(PID, { maxDepth: -0, expandWindowTitlePrefixes: [''] });
  assert.deepEqual(depths(shallow[0]), [0]);
  assert.deepEqual(await presence.getAccessibilityTree(PID, { maxNodes: 0 }), []);
});

test('expanded windows come first; prefixes are case-sensitive', async () => {
  setWindows([
    { title: 'meeting notes', children: chain('a', 3) },
    { title: 'Meeting', children: chain('b', 3) },
    { title: 'Chat', children: chain('c', 3) },
  ]);
  const windows = await presence.getAccessibilityTree(PID, { expandWindowTitlePrefixes: ['Meet', 'X'] });
  assert.deepEqual(
    windows.map((window) => [window.title, depths(window)]),
    [
      ['Meeting', [0, 1, 2]],
      ['meeting notes', [0]],
      ['Chat', [0]],
    ],
  );
});

test('values only when asked, and only text', async () => {
  setWindows([
    {
      title: 'Form',
      children: [
        { role: 'AXTextField', value: 'typed' },
        { role: 'AXSlider', value: 42 },
        { role: 'AXCheckBox', value: true },
      ],
    },
  ]);
  const withValues = await presence.getAccessibilityTree(PID, { includeValues: true });
  assert.deepEqual(withValues[0].nodes, [
    { depth: 0, role: 'AXTextField', value: 'typed' },
    { depth: 0, role: 'AXSlider' },
    { depth: 0, role: 'AXCheckBox' },
  ]);
  const without = await presence.getAccessibilityTree(PID, { includeValues: false });
  assert.deepEqual(without[0].nodes[0], { depth: 0, role: 'AXTextField' });
});

test('the process id is read as unsigned 32-bit; not trusted resolves with null', async () => {
  setWindows([{ title: 'High' }], 4294967295);
  assert.deepEqual(await presence.getAccessibilityTree(-1), [{ title: 'High', nodes: [] }]);
  assert.deepEqual(await presence.getAccessibilityTree(4294967295.7), [{ title: 'High', nodes: [] }]);
  assert.deepEqual(await presence.getAccessibilityTree(NaN), []);
  macsim.setAccessibilityTrusted(false);
  assert.equal(await presence.getAccessibilityTree(-1), null);
});

test('every argument problem throws TypeError and queues nothing', async () => {
  const bad = [
    [],
    ['42'],
    [42n],
    [null],
    [PID, null],
    [PID, 5],
    [PID, 'options'],
    [PID, true],
    [PID, Symbol('options')],
    [PID, { maxDepth: 2.5 }],
    [PID, { maxDepth: -1 }],
    [PID, { maxDepth: NaN }],
    [PID, { maxDepth: Infinity }],
    [PID, { maxDepth: '3' }],
    [PID, { maxDepth: null }],
    [PID, { maxNodes: NaN }],
    [PID, { maxNodes: '10' }],
    [PID, { maxNodes: -1 }],
    [PID, { maxNodes: 1.5 }],
    [PID, { maxNodes: -Infinity }],
    [PID, { includeValues: 1 }],
    [PID, { includeValues: 'true' }],
    [PID, { includeValues: null }],
    [PID, { expandWindowTitlePrefixes: null }],
    [PID, { expandWindowTitlePrefixes: 'Meet' }],
    [PID, { expandWindowTitlePrefixes: [1] }],
    [PID, { expandWindowTitlePrefixes: ['a', undefined] }],
    [PID, { expandWindowTitlePrefixes: ['a', , 'b'] }], // eslint-disable-line no-sparse-arrays
    [PID, { expandWindowTitlePrefixes: { length: 1, 0: 'a' } }],
    [PID, { enableWebContent: 1 }],
    [PID, { enableWebContent: 'true' }],
    [PID, { enhancedUserInterface: null }],
    [PID, { enhancedUserInterface: true }], // alone it would change the application without opening it
    [PID, { enableWebContent: false, enhancedUserInterface: true }],
  ];
  for (const args of bad) {
    assert.throws(() => presence.getAccessibilityTree(...args), TREE_EXPECTED, String(args[1] && JSON.stringify(args[1])));
  }
  assert.deepEqual(await processesAsked(), []);
});

test('more than 2^20 title prefixes are refused, before reading any', async () => {
  const TOO_MANY = { name: 'TypeError', message: 'Too many window title prefixes (at most 1048576)' };
  let reads = 0;
  const prefixes = [];
  prefixes.length = 2 ** 32 - 1;
  Object.setPrototypeOf(prefixes, new Proxy(Array.prototype, {
    get(target, key) {
      if (typeof key === 'string' && /^\d+$/.test(key)) {
        reads += 1;
        return 'Meet';
      }
      return Reflect.get(target, key);
    },
  }));
  assert.throws(() => presence.getAccessibilityTree(PID, { expandWindowTitlePrefixes: prefixes }), TOO_MANY);
  assert.equal(reads, 0);
  const growing = ['a'];
  Object.defineProperty(growing, 0, { get() { growing.length = 2 ** 20 + 1; return 'a'; } });
  assert.throws(() => presence.getAccessibilityTree(PID, { expandWindowTitlePrefixes: growing }), TOO_MANY);
  assert.deepEqual(await processesAsked(), []);
});

test('a function or an array is read like an options object', async () => {
  setWindows([{ title: 'Call', children: chain('c', 3) }]);
  const options = () => {};
  options.expandWindowTitlePrefixes = ['C'];
  options.maxDepth = 1;
  const fromFunction = await presence.getAccessibilityTree(PID, options);
  assert.deepEqual(depths(fromFunction[0]), [0, 1]);
  const array = [];
  array.includeValues = 'not a boolean';
  assert.throws(() => presence.getAccessibilityTree(PID, array), TREE_EXPECTED);
});

test('options are read in order: maxDepth, maxNodes, includeValues, expandWindowTitlePrefixes, reportCutShort, enableWebContent, enhancedUserInterface', async () => {
  function recording(values) {
    const reads = [];
    const proxy = new Proxy(values, {
      get(target, key, receiver) {
        reads.push(key);
        return Reflect.get(target, key, receiver);
      },
    });
    return { proxy, reads };
  }
  const all = [
    'maxDepth',
    'maxNodes',
    'includeValues',
    'expandWindowTitlePrefixes',
    'reportCutShort',
    'enableWebContent',
    'enhancedUserInterface',
  ];
  const cases = [
    [{}, all, null],
    [{ reportCutShort: 1 }, all.slice(0, 5), TREE_EXPECTED],
    [{ enableWebContent: 'yes' }, all.slice(0, 6), TREE_EXPECTED],
    [{ enhancedUserInterface: true }, all, TREE_EXPECTED],
    [{ maxDepth: 'bad' }, ['maxDepth', 'maxNodes'], TREE_EXPECTED],
    [{ maxNodes: 'bad' }, ['maxDepth', 'maxNodes'], TREE_EXPECTED],
    [{ maxDepth: 'bad', maxNodes: -1 }, ['maxDepth', 'maxNodes'], TREE_EXPECTED],
    [{ includeValues: 0 }, ['maxDepth', 'maxNodes', 'includeValues'], TREE_EXPECTED],
    [{ expandWindowTitlePrefixes: [7] }, all.slice(0, 4), TREE_EXPECTED],
  ];
  for (const [values, expectedReads, expectedError] of cases) {
    const { proxy, reads } = recording(values);
    if (expectedError) {
      assert.throws(() => presence.getAccessibilityTree(PID, proxy), expectedError);
    } else {
      await presence.getAccessibilityTree(PID, proxy);
    }
    assert.deepEqual(reads, expectedReads, JSON.stringify(values));
  }
});

test('an option or prefix whose reading throws ends the call with that exception', async () => {
  const boom = new Error('no options for you');
  const throwing = () => {
    throw boom;
  };
  const cases = [
    Object.defineProperty({}, 'maxDepth', { get: throwing }),
    Object.defineProperty({}, 'maxNodes', { get: throwing }),
    // A bad maxDepth is judged only after maxNodes was read: the getter's exception wins.
    Object.defineProperty({ maxDepth: 'bad' }, 'maxNodes', { get: throwing }),
    Object.defineProperty({}, 'includeValues', { get: throwing }),
    Object.defineProperty({}, 'expandWindowTitlePrefixes', { get: throwing }),
    Object.defineProperty({}, 'enableWebContent', { get: throwing }),
    Object.defineProperty({ enableWebContent: true }, 'enhancedUserInterface', { get: throwing }),
    { expandWindowTitlePrefixes: Object.defineProperty(['a', 'b'], 1, { get: throwing }) },
    Object.create(Object.defineProperty({}, 'maxNodes', { get: throwing })),
    new Proxy({}, { get: throwing }),
  ];
  for (const options of cases) {
    assert.throws(
      () => presence.getAccessibilityTree(PID, options),
      (error) => error === boom,
    );
  }
  assert.deepEqual(await processesAsked(), []);
});

test('prefixes are read again against the length before each element', async () => {
  setWindows([{ title: 'Meeting', children: chain('m', 3) }]);
  const prefixes = ['X', 'placeholder', 'never read'];
  Object.defineProperty(prefixes, 1, {
    configurable: true,
    get() {
      prefixes.length = 2;
      return 'Meet';
    },
  });
  const windows = await presence.getAccessibilityTree(PID, { expandWindowTitlePrefixes: prefixes });
  assert.deepEqual(depths(windows[0]), [0, 1, 2]);
});

test('reads release every platform object they obtained', async () => {
  setWindows([
    { title: 'A', position: [0, 0], size: [1, 1], children: chain('a', 5) },
    { title: 'B', document: { url: 'https://b.example/' }, children: [{ role: 'AXCell', value: 'x', multipleReadCount: 3 }] },
  ]);
  await presence.getAccessibilityTree(PID, { includeValues: true }); // the attribute-name lists stay for the process
  const before = macsim.liveObjectCount();
  await presence.getAccessibilityTree(PID, { includeValues: true, expandWindowTitlePrefixes: [''] });
  await presence.getAccessibilityTree(PID);
  await presence.getAccessibilityTree(PID + 1);
  assert.equal(macsim.liveObjectCount(), before);
});

test('a read settles within its budget against a slow application, without blocking JavaScript', async () => {
  // Every element answers in 0.2 s; one never answers and costs a 0.25 s time-out.
  const slowChildren = Array.from({ length: 30 }, (_, i) => ({ role: 'AXRow', title: `row ${i}`, latency: 0.2 }));
  slowChildren.splice(2, 0, { role: 'AXRow', title: 'frozen', latency: 30 });
  setWindows([{ title: 'Call', latency: 0.2, children: slowChildren }]);

  const loop = watchEventLoop();
  const start = performance.now();
  const windows = await presence.getAccessibilityTree(PID, { expandWindowTitlePrefixes: [''] });
  const elapsed = performance.now() - start;
  const { ticks, longestGap } = loop.stop();

  assert.ok(elapsed >= 1400, `settled after ${elapsed} ms`);
  assert.ok(elapsed < 1500 + 2 * 250 + 1000, `settled after ${elapsed} ms`);
  assert.equal(windows.length, 1);
  const titles = windows[0].nodes.map((node) => node.title);
  assert.ok(titles.length >= 2 && titles.length <= 7, JSON.stringify(titles));
  assert.deepEqual(titles.slice(0, 2), ['row 0', 'row 1']);
  assert.ok(!titles.includes('frozen'));
  assert.ok(ticks >= 10, `${ticks} ticks`);
  assert.ok(longestGap < 1000, `the JavaScript thread stalled for ${longestGap} ms`);
});

test('a caller that asks learns which limits cut the tree short; the windows are those of a plain read', async () => {
  setWindows([
    { title: 'Meeting', children: chain('deep', 4) },
    { title: 'Other', children: [{ role: 'AXButton', title: 'one', children: chain('below', 2) }, { role: 'AXButton', title: 'two' }] },
  ]);
  // "Other" is expanded only by [''] and "Other"; its first button has
  // children, which a window left at depth 0 does not list.
  const cases = [
    [{ expandWindowTitlePrefixes: ['Meeting'] }, ['unexpanded']],
    [{ expandWindowTitlePrefixes: ['Meeting', 'Other'] }, []],
    [{ expandWindowTitlePrefixes: ['Meeting', 'Other'], maxDepth: 3 }, []],
    [{ expandWindowTitlePrefixes: ['Meeting', 'Other'], maxDepth: 2 }, ['maxDepth']],
    [{ expandWindowTitlePrefixes: ['Meeting'], maxDepth: 2 }, ['maxDepth', 'unexpanded']],
    [{ expandWindowTitlePrefixes: ['Meeting'], maxNodes: 6 }, ['unexpanded']],
    [{ expandWindowTitlePrefixes: ['Meeting'], maxNodes: 5 }, ['maxNodes', 'unexpanded']],
    [{ expandWindowTitlePrefixes: ['Meeting'], maxNodes: 4 }, ['maxNodes']],
    [{ expandWindowTitlePrefixes: [''], maxDepth: 0, maxNodes: 2 }, ['maxNodes', 'maxDepth']],
    [{ maxNodes: 0 }, ['maxNodes']],
    // Windows that are not expanded list their direct children; what lies
    // below them is named, whatever maxDepth says.
    [{}, ['unexpanded']],
    [{ maxDepth: 32 }, ['unexpanded']],
  ];
  for (const [options, cutShort] of cases) {
    const report = await presence.getAccessibilityTree(PID, { ...options, reportCutShort: true });
    assert.deepEqual(Object.keys(report), ['windows', 'cutShort']);
    assert.deepEqual(report.cutShort, cutShort, JSON.stringify(options));
    assert.deepEqual(report.windows, await presence.getAccessibilityTree(PID, options), JSON.stringify(options));
    assert.deepEqual(await presence.getAccessibilityTree(PID, { ...options, reportCutShort: false }), report.windows);
  }
  macsim.setAccessibilityTrusted(false);
  assert.equal(await presence.getAccessibilityTree(PID, { reportCutShort: true }), null);
});

test('a read that runs out of time says so to a caller that asks', async () => {
  const rows = Array.from({ length: 12 }, (_, i) => ({ role: 'AXRow', title: `row ${i}`, latency: 0.2 }));
  setWindows([{ title: 'Call', children: rows }]);
  const report = await presence.getAccessibilityTree(PID, { expandWindowTitlePrefixes: [''], reportCutShort: true });
  assert.deepEqual(report.cutShort, ['time']);
  assert.ok(report.windows[0].nodes.length < rows.length);
});

test("a read's budget starts at the call: its wait for a worker thread is spent from it", async () => {
  setWindows([{ title: 'Call', children: [{ role: 'AXRow', title: 'row', children: chain('below', 2) }] }]);
  const nodes = [
    { depth: 0, role: 'AXRow', title: 'row' },
    { depth: 1, role: 'AXGroup', title: 'below0' },
    { depth: 2, role: 'AXGroup', title: 'below1' },
  ];
  const whole = { windows: [{ title: 'Call', nodes }], cutShort: [] };
  // The manual clock moves while every worker thread is taken: the read
  // starts with what is left of its 1.5 s, and stops with less than 1 ms.
  // A read with no time left asks the application nothing.
  const cases = [
    [0, whole, true],
    [1499, whole, true],
    [1500, { windows: [], cutShort: ['time'] }, false],
    [5000, { windows: [], cutShort: ['time'] }, false],
  ];
  macsim.useManualClock();
  try {
    for (const [waited, expected, asks] of cases) {
      const pool = holdThreadPool();
      const read = presence.getAccessibilityTree(PID, { expandWindowTitlePrefixes: [''], reportCutShort: true });
      macsim.advance(waited);
      macsim.clearAccessibilityRequests();
      await pool.release();
      assert.deepEqual(await read, expected, `after ${waited} ms`);
      assert.equal(macsim.accessibilityRequests().length > 0, asks, `after ${waited} ms`);
    }
  } finally {
    macsim.useRealClock();
  }
});

// A browser or Electron application, freshly launched: windows listed, their
// content built only once an assistive application asks for it on the
// application element.
function setBrowser(extra = {}) {
  macsim.removeAccessibilityApplication(PID);
  macsim.setAccessibilityApplication(PID, {
    label: 'application',
    treeOnRequest: true,
    ...extra,
    windows: [{ title: 'Weekly sync', children: [{ role: 'AXWebArea', children: [{ role: 'AXButton', title: 'Leave' }] }] }],
  });
}

function settingRequests() {
  return macsim.accessibilityRequests().filter((request) => request.set);
}

const OPENED = [{ title: 'Weekly sync', nodes: [{ depth: 0, role: 'AXWebArea' }, { depth: 1, role: 'AXButton', title: 'Leave' }] }];
const CLOSED = [{ title: 'Weekly sync', nodes: [] }];
const DEEP = { expandWindowTitlePrefixes: [''] };
const OPENED_WINDOWS = [{ title: 'Weekly sync', children: [{ role: 'AXWebArea', children: [{ role: 'AXButton', title: 'Leave' }] }] }];

test('web content: asked for only with enableWebContent, on the application element, before its windows are read', async () => {
  const cases = [
    [{}, [], CLOSED],
    [{ enableWebContent: false, enhancedUserInterface: false }, [], CLOSED],
    [{ enableWebContent: true }, ['AXManualAccessibility'], OPENED],
    [{ enableWebContent: true, enhancedUserInterface: true }, ['AXManualAccessibility', 'AXEnhancedUserInterface'], OPENED],
  ];
  for (const [options, expectedSets, expectedTree] of cases) {
    setBrowser();
    macsim.clearAccessibilityRequests();
    assert.deepEqual(await presence.getAccessibilityTree(PID, { ...DEEP, ...options }), expectedTree, JSON.stringify(options));
    const requests = macsim.accessibilityRequests();
    const sets = requests.filter((request) => request.set);
    assert.deepEqual(
      sets.map((request) => request.attributes[0]),
      expectedSets,
      JSON.stringify(options),
    );
    for (const request of sets) {
      assert.equal(request.element, 'application');
      assert.equal(request.timeout, 0.25);
    }
    const windowsRead = requests.findIndex((request) => request.attributes.includes('AXWindows'));
    assert.ok(sets.every((request) => requests.indexOf(request) < windowsRead), JSON.stringify(requests));
  }
  // Once asked, the application keeps its content open for every later reader.
  assert.deepEqual(await presence.getAccessibilityTree(PID, DEEP), OPENED);
});

test('web content: a refused or failed request leaves the tree as the application keeps it', async () => {
  const CANNOT_COMPLETE = -25204;
  const cases = [
    // A native application knows neither attribute: its tree is read as always.
    ['native', () => setWindows(OPENED_WINDOWS), { enableWebContent: true, enhancedUserInterface: true }, 2, OPENED],
    ['manual fails', () => setBrowser({ settable: { AXManualAccessibility: CANNOT_COMPLETE } }), { enableWebContent: true }, 1, CLOSED],
    // An older Electron application answers only the enhanced interface.
    [
      'only enhanced',
      () => setBrowser({ settable: ['AXEnhancedUserInterface'] }),
      { enableWebContent: true, enhancedUserInterface: true },
      2,
      OPENED,
    ],
    ['no answer', () => setBrowser({ latency: 0.3 }), { enableWebContent: true }, 1, []],
  ];
  for (const [name, describe, options, setCount, expectedTree] of cases) {
    describe();
    macsim.clearAccessibilityRequests();
    assert.deepEqual(await presence.getAccessibilityTree(PID, { ...DEEP, ...options }), expectedTree, name);
    assert.equal(settingRequests().length, setCount, name);
  }
});

test('web content: an untrusted process asks nothing; an unknown process gets an empty list', async () => {
  setBrowser();
  macsim.setAccessibilityTrusted(false);
  assert.equal(await presence.getAccessibilityTree(PID, { enableWebContent: true }), null);
  macsim.setAccessibilityTrusted(true);
  assert.deepEqual(settingRequests(), []);
  assert.deepEqual(await presence.getAccessibilityTree(PID + 1, { enableWebContent: true }), []);
  assert.deepEqual(await presence.getAccessibilityTree(PID, DEEP), CLOSED);
});

test('web content: the request spends the read budget, and releases what it obtained', async () => {
  setBrowser();
  await presence.getAccessibilityTree(PID, { enableWebContent: true, enhancedUserInterface: true });
  const before = macsim.liveObjectCount();
  setBrowser();
  await presence.getAccessibilityTree(PID, { enableWebContent: true, enhancedUserInterface: true, ...DEEP });
  assert.equal(macsim.liveObjectCount(), before);

  // Every request takes 0.2 s on the manual clock: the two settings leave
  // room for two rows fewer than a plain read of the same rows gets.
  macsim.useManualClock();
  try {
    const rows = Array.from({ length: 12 }, (_, i) => ({ role: 'AXRow', title: `row ${i}`, latency: 0.2 }));
    const describe = (extra) =>
      macsim.setAccessibilityApplication(PID, { latency: 0.2, ...extra, windows: [{ title: 'W', latency: 0.2, children: rows }] });
    describe({});
    const plain = await presence.getAccessibilityTree(PID, { reportCutShort: true });
    describe({ treeOnRequest: true });
    const opened = await presence.getAccessibilityTree(PID, { enableWebContent: true, enhancedUserInterface: true, reportCutShort: true });
    assert.deepEqual(plain.cutShort, ['time']);
    assert.deepEqual(opened.cutShort, ['time']);
    assert.ok(plain.windows[0].nodes.length > 2, JSON.stringify(plain));
    assert.equal(opened.windows[0].nodes.length, plain.windows[0].nodes.length - 2);
  } finally {
    macsim.useRealClock();
  }
});

test('a description names unreadable and settable attributes alike: names, or an object of error codes', async () => {
  const CANNOT_COMPLETE = -25204;
  // Each form of "unreadable" leaves the title out of the tree.
  for (const unreadable of [['AXTitle'], { AXTitle: CANNOT_COMPLETE }]) {
    setWindows([{ title: 'W', children: [{ role: 'AXButton', title: 'Leave', unreadable }] }]);
    assert.deepEqual(await presence.getAccessibilityTree(PID, DEEP), [{ title: 'W', nodes: [{ depth: 0, role: 'AXButton' }] }], JSON.stringify(unreadable));
  }
  // A bad form is refused, naming where it stands and what it holds.
  const cases = [
    [{ unreadable: 5 }, 'application.unreadable: an array of attribute names or an object of error codes expected'],
    [{ settable: 'AXTitle' }, 'application.settable: an array of attribute names or an object of error codes expected'],
    [{ unreadable: { AXTitle: 0 } }, 'application.unreadable.AXTitle: a non-zero AXError code expected'],
    [{ settable: { AXTitle: 1.5 } }, 'application.settable.AXTitle: a non-zero AXError code expected'],
  ];
  for (const [description, message] of cases) {
    assert.throws(() => macsim.setAccessibilityApplication(PID, description), { name: 'TypeError', message }, message);
  }
  for (const key of ['unreadable', 'settable']) {
    assert.throws(() => macsim.setAccessibilityApplication(PID, { [key]: ['AXTitle', 7] }), (error) => {
      assert.equal(error.name, 'TypeError');
      assert.match(error.message, new RegExp(`^application\\.${key}\\[1\\]`));
      return true;
    });
  }
});
