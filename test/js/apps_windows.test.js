'use strict';
// getRunningApps and getWindows as JavaScript sees them.
const test = require('node:test');
const assert = require('node:assert/strict');
const { presence, macsim } = require('./helpers/env');
const { watchEventLoop } = require('./helpers/event_loop');
const { holdThreadPool } = require('./helpers/thread_pool');
const { spawnSync } = require('node:child_process');

const ARRAY_EXPECTED = { name: 'TypeError', message: 'Process id array expected' };

test.beforeEach(() => {
  macsim.reset();
  macsim.setAccessibilityTrusted(true);
});

// Windows described by title (and document), for one process.
function setWindows(pid, windows) {
  macsim.setAccessibilityApplication(pid, { label: `app ${pid}`, windows });
}

test('the four methods close the method table, in this order', () => {
  const names = Object.getOwnPropertyNames(presence);
  assert.deepEqual(names.slice(-4), ['getRunningApps', 'getOwningApps', 'getWindows', 'getAccessibilityTree']);
});

test('getRunningApps lists regular applications by bundle identifier, else localized name', () => {
  macsim.addRunningApplication({ pid: 300, bundleId: 'com.example.call', localizedName: 'Call' });
  macsim.addRunningApplication({ pid: 12, localizedName: 'Caf\u00e9' });
  macsim.addRunningApplication({ pid: 13, bundleId: '', localizedName: 'Empty bundle id' });
  macsim.addRunningApplication({ pid: 14 });
  macsim.addRunningApplication({ pid: 15, bundleId: 'com.example.menu', activationPolicy: 'accessory' });
  macsim.addRunningApplication({ pid: 16, bundleId: 'com.example.daemon', activationPolicy: 'prohibited' });
  macsim.addRunningApplication({ pid: 0, bundleId: 'com.example.zero' });
  macsim.addRunningApplication({ pid: -3, bundleId: 'com.example.negative' });
  macsim.addRunningApplication({ pid: 2, bundleId: 'com.example.editor' });

  const before = macsim.liveObjectCount();
  const apps = presence.getRunningApps();
  assert.equal(macsim.liveObjectCount(), before);
  assert.deepEqual(apps, [
    { processId: 300, processName: 'com.example.call' },
    { processId: 12, processName: 'Caf\u00e9' },
    { processId: 2, processName: 'com.example.editor' },
  ]);
  for (const app of apps) assert.deepEqual(Object.keys(app), ['processId', 'processName']);
  assert.deepEqual(presence.getRunningApps(1, 'two', {}), apps);
  const { getRunningApps } = presence;
  assert.deepEqual(getRunningApps(), apps);
});

// A browser (an application) with helpers of every kind, a daemon, and an
// accessory application with a child.
function setUpProcesses() {
  macsim.addRunningApplication({ pid: 100, bundleId: 'com.example.browser' });
  macsim.addRunningApplication({ pid: 500, bundleId: 'com.example.menu', activationPolicy: 'accessory' });
  macsim.addRunningApplication({ pid: 600, bundleId: 'com.example.unlisted' }); // no process record
  const processes = [
    { pid: 100, parentPid: 1 },
    { pid: 150, parentPid: 100 }, // a child helper
    { pid: 151, parentPid: 150 }, // the helper's own child
    { pid: 200, parentPid: 1, responsiblePid: 100 }, // started by the system on the browser's behalf
    { pid: 250, parentPid: 150, responsiblePid: 300 }, // responsible is no application: parents decide
    { pid: 300, parentPid: 1 }, // a daemon
    { pid: 501, parentPid: 500 }, // the accessory application's child
    { pid: 800, parentPid: 801 }, // parents in a cycle
    { pid: 801, parentPid: 800 },
    { pid: 900, parentPid: 901 }, // its parent has gone
  ];
  for (const process of processes) macsim.setProcessInfo(process);
}

const BROWSER = { processId: 100, processName: 'com.example.browser' };

test('getOwningApps: the application itself, its responsible process, else its nearest ancestor application', () => {
  setUpProcesses();
  const cases = [
    { name: 'the application', pid: 100, owner: BROWSER },
    { name: 'a listed application without a process record', pid: 600, owner: { processId: 600, processName: 'com.example.unlisted' } },
    { name: 'a child helper', pid: 150, owner: BROWSER },
    { name: 'a grandchild', pid: 151, owner: BROWSER },
    { name: 'a helper of parent 1, responsible the browser', pid: 200, owner: BROWSER },
    { name: 'a responsible process that is no application', pid: 250, owner: BROWSER },
    { name: 'a daemon', pid: 300, owner: null },
    { name: 'the child of an accessory application', pid: 501, owner: null },
    { name: 'a cycle of parents', pid: 800, owner: null },
    { name: 'a parent that has gone', pid: 900, owner: null },
    { name: 'no such process', pid: 777, owner: null },
    { name: 'process id 0', pid: 0, owner: null },
    { name: 'launchd', pid: 1, owner: null },
    { name: 'the id -1 as unsigned', pid: 4294967295, owner: null },
  ];
  const before = macsim.liveObjectCount();
  const owners = presence.getOwningApps(cases.map(({ pid }) => pid));
  assert.equal(macsim.liveObjectCount(), before);
  assert.equal(owners.length, cases.length);
  cases.forEach(({ name, owner }, i) => assert.deepEqual(owners[i], owner, name));
  for (const owner of owners.filter(Boolean)) assert.deepEqual(Object.keys(owner), ['processId', 'processName']);
  // Order and repeats are the caller's.
  assert.deepEqual(presence.getOwningApps([777, 150, 777, 150]), [null, BROWSER, null, BROWSER]);
  assert.deepEqual(presence.getOwningApps([]), []);
});

test('getOwningApps without the responsibility lookup: parents alone decide', () => {
  setUpProcesses();
  assert.deepEqual(presence.getOwningApps([200]), [BROWSER]);
  assert.ok(macsim.responsibilityLookupCount() > 0, 'the lookup is used where the system has it');
  // A process looks the lookup up once, so its absence is seen in a fresh process.
  const script = `
    const macsim = require(${JSON.stringify(require.resolve('../../lib/macsim.js'))});
    const presence = require(${JSON.stringify(require.resolve('../../lib/index.js'))});
    macsim.setResponsibilityLookupPresent(false);
    macsim.addRunningApplication({ pid: 100, bundleId: 'com.example.browser' });
    for (const process of [{ pid: 100 }, { pid: 150, parentPid: 100 }, { pid: 200, responsiblePid: 100 }]) {
      macsim.setProcessInfo(process);
    }
    console.log(JSON.stringify({ owners: presence.getOwningApps([200, 150]), lookups: macsim.responsibilityLookupCount() }));`;
  const run = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8', timeout: 30000 });
  assert.equal(run.status, 0, run.stderr);
  assert.deepEqual(JSON.parse(run.stdout), { owners: [null, BROWSER], lookups: 0 });
});

test('getOwningApps: each answer is as of the call (processes come and go)', () => {
  setUpProcesses();
  assert.deepEqual(presence.getOwningApps([150]), [BROWSER]);
  macsim.removeProcessInfo(150); // the helper exits; its child is now launchd's
  macsim.setProcessInfo({ pid: 151, parentPid: 1 });
  assert.deepEqual(presence.getOwningApps([150, 151]), [null, null]);
  macsim.setProcessInfo({ pid: 150, parentPid: 500 }); // the id is reused by another's child
  assert.deepEqual(presence.getOwningApps([150]), [null]);
});

test('getOwningApps: arguments as getWindows takes them, and a result no prototype setter sees', () => {
  for (const args of [[], [42], ['1'], [[1, '2']], [[1], 2], [{ length: 1, 0: 1 }], [null]]) {
    assert.throws(() => presence.getOwningApps(...args), ARRAY_EXPECTED, JSON.stringify(args));
  }
  const long = [];
  long.length = 2 ** 21;
  assert.throws(() => presence.getOwningApps(long), { name: 'TypeError', message: 'Process id array too long (at most 1048576 ids)' });
  setUpProcesses();
  // A getter that throws ends the call with its exception.
  const throwing = [150];
  Object.defineProperty(throwing, 1, { get() { throw new Error('from the getter'); }, enumerable: true });
  assert.throws(() => presence.getOwningApps(throwing), /from the getter/);
  // Ids are taken as 32 bits, as getWindows takes them.
  assert.deepEqual(presence.getOwningApps([100.7, 100 + 2 ** 32]), [BROWSER, BROWSER]);

  const assigned = [];
  Object.defineProperty(Array.prototype, '1', { set(value) { assigned.push(value); }, configurable: true });
  try {
    assert.deepEqual(presence.getOwningApps([777, 150]), [null, BROWSER]);
  } finally {
    delete Array.prototype[1];
  }
  assert.deepEqual(assigned, []);
});

test('getRunningApps stays current in a host that never turns the main run loop (plain Node)', () => {
  macsim.addRunningApplication({ pid: 20, bundleId: 'com.example.first' });
  assert.deepEqual(presence.getRunningApps(), [{ processId: 20, processName: 'com.example.first' }]);
  macsim.addRunningApplication({ pid: 21, bundleId: 'com.example.started-later' });
  macsim.removeRunningApplication(20);
  assert.deepEqual(presence.getRunningApps(), [{ processId: 21, processName: 'com.example.started-later' }]);
  // Each call ran it until a pass handled nothing: once (nothing pending),
  // then three times (a launch, a quit, then quiet).
  assert.equal(macsim.mainRunLoopTurnCount(), 4);

  // A host that runs the loop itself (an Electron main process): nothing nests inside it.
  macsim.setMainRunLoopTurnsByItself(true);
  macsim.addRunningApplication({ pid: 22, bundleId: 'com.example.third' });
  assert.equal(presence.getRunningApps().length, 2);
  assert.equal(macsim.mainRunLoopTurnCount(), 4);
});

test('getRunningApps takes in every pending launch and quit at once, as a burst of notifications', () => {
  macsim.addRunningApplication({ pid: 30, bundleId: 'com.example.first' });
  assert.equal(presence.getRunningApps().length, 1);
  // Each launch or quit is one notification; one pass of the run loop handles one.
  const launched = [];
  for (let pid = 31; pid <= 40; pid += 1) {
    macsim.addRunningApplication({ pid, bundleId: `com.example.app${pid}` });
    launched.push(pid);
  }
  macsim.removeRunningApplication(30);
  macsim.removeRunningApplication(35);
  const expected = launched.filter((pid) => pid !== 35);
  assert.deepEqual(presence.getRunningApps().map((app) => app.processId), expected);
  assert.equal(macsim.mainRunLoopTurnCount(), 1 + 12 + 1);

  // More than a call's bound of passes: the rest shows at the next call.
  const many = 100;
  for (let i = 0; i < many; i += 1) macsim.addRunningApplication({ pid: 1000 + i, bundleId: `com.example.many${i}` });
  const first = presence.getRunningApps().length;
  assert.ok(first > expected.length && first < expected.length + many, `first call saw ${first}`);
  assert.equal(presence.getRunningApps().length, expected.length + many);
});

test('getWindows reads each id once, ascending, and lists titled windows with their documents', async () => {
  setWindows(42, [
    { label: 'url', title: 'Standup', document: { url: 'https://meet.example/abc' } },
    { label: 'text', title: 'notes.txt', document: '/Users/me/notes.txt' },
    { label: 'untitled', document: '/tmp/x' },
    { label: 'empty', title: '' },
    { label: 'number', title: 7 },
    { label: 'plain', title: 'Plain' },
  ]);
  setWindows(7, [{ title: 'First' }]);

  const before = macsim.liveObjectCount();
  const promise = presence.getWindows([42, 7, 42]);
  assert.ok(promise instanceof Promise);
  const windows = await promise;
  assert.equal(macsim.liveObjectCount(), before);
  assert.deepEqual(windows, [
    { processId: 7, title: 'First' },
    { processId: 42, title: 'Standup', url: 'https://meet.example/abc' },
    { processId: 42, title: 'notes.txt', url: '/Users/me/notes.txt' },
    { processId: 42, title: 'Plain' },
  ]);
  assert.deepEqual(Object.keys(windows[1]), ['processId', 'title', 'url']);
  assert.deepEqual(Object.keys(windows[0]), ['processId', 'title']);
  assert.deepEqual(macsim.applicationElementCreations(), [7, 42]);
});

test('getWindows takes ids as unsigned 32-bit numbers', async () => {
  setWindows(4294967295, [{ title: 'High' }]);
  setWindows(12, [{ title: 'Twelve' }]);
  setWindows(5, [{ title: 'Five' }]);
  setWindows(0, [{ title: 'Zero' }]);
  const windows = await presence.getWindows([-1, 12.9, 2 ** 32 + 5, NaN, Infinity, -Infinity]);
  assert.deepEqual(windows, [
    { processId: 0, title: 'Zero' },
    { processId: 5, title: 'Five' },
    { processId: 12, title: 'Twelve' },
    { processId: 4294967295, title: 'High' },
  ]);
});

test('getWindows resolves with null when not trusted, and with [] for no ids', async () => {
  setWindows(3, [{ title: 'Hidden' }]);
  assert.deepEqual(await presence.getWindows([]), []);
  macsim.setAccessibilityTrusted(false);
  assert.equal(await presence.getWindows([3]), null);
  assert.equal(await presence.getWindows([]), null);
  assert.deepEqual(macsim.applicationElementCreations(), []);
});

test('getWindows: processes that cannot be read contribute nothing', async () => {
  setWindows(1, [{ title: 'One' }]);
  macsim.setAccessibilityApplication(2, { windows: [{ title: 'Two' }], creatable: false });
  macsim.setAccessibilityApplication(3, { attributes: { AXWindows: 'not a list' } });
  macsim.setAccessibilityApplication(4, { unreadable: ['AXWindows'] });
  const windows = await presence.getWindows([5, 4, 3, 2, 1]);
  assert.deepEqual(windows, [{ processId: 1, title: 'One' }]);
});

// Calls that must throw synchronously and queue nothing.
const badCalls = [
  ['no argument', () => presence.getWindows()],
  ['two arguments', () => presence.getWindows([1], [2])],
  ['a number', () => presence.getWindows(1)],
  ['a string', () => presence.getWindows('1,2')],
  ['null', () => presence.getWindows(null)],
  ['an array-like object', () => presence.getWindows({ length: 1, 0: 1 })],
  ['a typed array', () => presence.getWindows(new Uint32Array([1]))],
  ['a hole', () => presence.getWindows([1, , 3])], // eslint-disable-line no-sparse-arrays
  ['a string element', () => presence.getWindows([1, '2'])],
  ['a boolean element', () => presence.getWindows([true])],
  ['an undefined element', () => presence.getWindows([undefined])],
  ['a bigint element', () => presence.getWindows([1n])],
  ['a boxed number', () => presence.getWindows([new Number(1)])], // eslint-disable-line no-new-wrappers
];

test('getWindows argument rules throw TypeError and queue nothing', async () => {
  setWindows(1, [{ title: 'One' }]);
  for (const [what, call] of badCalls) assert.throws(call, ARRAY_EXPECTED, what);
  // A call that does run shows that none of the above queued a read.
  assert.deepEqual(await presence.getWindows([9]), []);
  assert.deepEqual(macsim.applicationElementCreations(), [9]);
});

// An array that claims 2^32 - 1 elements, each read through a proxy on its
// prototype; `reads` counts them.
function endlessArray(element) {
  const counter = { reads: 0 };
  const array = [];
  array.length = 2 ** 32 - 1;
  Object.setPrototypeOf(array, new Proxy(Array.prototype, {
    get(target, key) {
      if (typeof key === 'string' && /^\d+$/.test(key)) {
        counter.reads += 1;
        return element;
      }
      return Reflect.get(target, key);
    },
  }));
  return { array, counter };
}

test('getWindows refuses more than 2^20 ids at once, before reading any', async () => {
  const TOO_LONG = { name: 'TypeError', message: 'Process id array too long (at most 1048576 ids)' };
  const { array, counter } = endlessArray(1);
  assert.throws(() => presence.getWindows(array), TOO_LONG);
  assert.throws(() => presence.getWindows(new Array(2 ** 32 - 1)), TOO_LONG);
  assert.equal(counter.reads, 0);
  // An element getter that grows the array past the bound is caught too.
  const growing = [1];
  Object.defineProperty(growing, 0, { get() { growing.length = 2 ** 20 + 1; return 1; } });
  assert.throws(() => presence.getWindows(growing), TOO_LONG);
  assert.deepEqual(macsim.applicationElementCreations(), []);
  // The bound itself is accepted.
  setWindows(9, [{ title: 'Nine' }]);
  assert.deepEqual(await presence.getWindows(new Array(2 ** 20).fill(9)), [{ processId: 9, title: 'Nine' }]);
});

test('getWindows: an element whose reading throws ends the call with that exception', async () => {
  const boom = new Error('getter says no');
  const own = [1, 2];
  Object.defineProperty(own, 1, {
    get() {
      throw boom;
    },
  });
  assert.throws(() => presence.getWindows(own), (error) => error === boom);

  const inherited = [, 2]; // eslint-disable-line no-sparse-arrays
  const proto = Object.create(Array.prototype);
  Object.defineProperty(proto, 0, {
    get() {
      throw boom;
    },
  });
  Object.setPrototypeOf(inherited, proto);
  assert.throws(() => presence.getWindows(inherited), (error) => error === boom);

  // The TypeError check comes after the read: a getter answering a string is a TypeError.
  const stringy = [1];
  Object.defineProperty(stringy, 0, { get: () => '1' });
  assert.throws(() => presence.getWindows(stringy), ARRAY_EXPECTED);

  assert.deepEqual(await presence.getWindows([]), []);
  assert.deepEqual(macsim.applicationElementCreations(), []);
});

test('getWindows reads the length again before each element', async () => {
  setWindows(5, [{ title: 'Five' }]);
  setWindows(6, [{ title: 'Six' }]);
  const ids = [5, 0, 0];
  Object.defineProperty(ids, 1, {
    configurable: true,
    get() {
      ids.length = 2;
      return 6;
    },
  });
  assert.deepEqual(await presence.getWindows(ids), [
    { processId: 5, title: 'Five' },
    { processId: 6, title: 'Six' },
  ]);
});

test('getWindows settles within its budget against slow applications, without blocking JavaScript', async () => {
  // An unresponsive application (each request gives up after 0.25 s), then
  // applications whose windows answer in 0.2 s per request: about 0.4 s a window.
  setWindows(1, [{ title: 'Frozen', latency: 30 }]);
  for (let pid = 2; pid <= 11; pid += 1) {
    setWindows(pid, [
      { title: `Window ${pid}a`, document: 'doc', latency: 0.2 },
      { title: `Window ${pid}b`, document: 'doc', latency: 0.2 },
    ]);
  }
  const before = macsim.liveObjectCount();
  const loop = watchEventLoop();
  const start = performance.now();
  const windows = await presence.getWindows([11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1]);
  const elapsed = performance.now() - start;
  const { ticks, longestGap } = loop.stop();

  // 1.5 s, plus at most the two 0.25 s time-outs under way, plus slack for a busy machine.
  assert.ok(elapsed >= 1400, `settled after ${elapsed} ms`);
  assert.ok(elapsed < 1500 + 2 * 250 + 1000, `settled after ${elapsed} ms`);
  assert.ok(windows.length >= 1 && windows.length <= 4, JSON.stringify(windows));
  assert.deepEqual(windows[0], { processId: 2, title: 'Window 2a', url: 'doc' });
  assert.ok(ticks >= 10, `${ticks} ticks`);
  assert.ok(longestGap < 1000, `the JavaScript thread stalled for ${longestGap} ms`);
  assert.equal(macsim.liveObjectCount(), before);
});

test("getWindows' budget starts at the call: its wait for a worker thread is spent from it", async () => {
  setWindows(3, [{ title: 'Three', document: 'doc' }]);
  setWindows(4, [{ title: 'Four' }]);
  // The manual clock moves while every worker thread is taken: the read
  // lists nothing once its 1.5 s have passed.
  const whole = [{ processId: 3, title: 'Three', url: 'doc' }, { processId: 4, title: 'Four' }];
  macsim.useManualClock();
  try {
    for (const [waited, expected] of [[0, whole], [1499, whole], [1500, []], [5000, []]]) {
      const pool = holdThreadPool();
      const read = presence.getWindows([4, 3]);
      macsim.advance(waited);
      await pool.release();
      assert.deepEqual(await read, expected, `after ${waited} ms`);
    }
  } finally {
    macsim.useRealClock();
  }
});

test('window and tree reads from several worker threads reach accessibility one request at a time', async () => {
  macsim.setAccessibilityTrusted(true);
  // Each request takes a few milliseconds, so reads on the host's worker
  // threads would overlap if nothing kept them apart.
  const pids = [51, 52, 53, 54];
  for (const pid of pids) {
    setWindows(pid, [
      { title: `Window ${pid}`, document: 'doc', latency: 0.004, children: [{ role: 'AXButton', title: 'Mute', latency: 0.004 }] },
    ]);
  }
  const reads = [];
  for (let round = 0; round < 3; round += 1) {
    for (const pid of pids) {
      reads.push(presence.getWindows([pid]));
      reads.push(presence.getAccessibilityTree(pid, { maxDepth: 2 }));
    }
  }
  const results = await Promise.all(reads);
  for (let i = 0; i < results.length; i += 2) {
    const pid = pids[(i / 2) % pids.length];
    assert.deepEqual(results[i], [{ processId: pid, title: `Window ${pid}`, url: 'doc' }]);
    assert.equal(results[i + 1][0].nodes[0].title, 'Mute');
  }
  assert.equal(macsim.overlappingAccessibilityRequestCount(), 0);
});

test('getOwningApps: a helper of another user, whose full process record the system refuses, still finds its application', () => {
  macsim.reset();
  macsim.addRunningApplication({ pid: 100, bundleId: 'com.example.browser' });
  macsim.setProcessInfo({ pid: 100, parentPid: 1 });
  macsim.setProcessInfo({ pid: 160, parentPid: 100, otherUser: true });
  macsim.setProcessInfo({ pid: 161, parentPid: 160, otherUser: true });
  macsim.setResponsibilityLookupPresent(false);
  assert.deepEqual(presence.getOwningApps([160, 161]), [BROWSER, BROWSER]);
});
