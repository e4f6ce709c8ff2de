'use strict';
// A large seeded machine and the results it must give, derived from its
// description alone: thousands of processes, hundreds of applications and
// windows, a tree of thousands of nodes with every mix of optional
// properties, and pasteboard types, with texts that are empty, long, non-ASCII
// or hold controls and NUL.
const { macsim } = require('./env');
const { generator } = require('../../stress/seeded');

const TEXTS = ['a', 'Meeting: Weekly sync', 'caf\u00e9 \u65e5\u672c \ud83d\ude00', 'x'.repeat(300), 'tab\there', 'nul\u0000inside', '\u00ff'];
const COORDINATES = [0, -0, 12.5, -40, 1e6, 0.1, 2 ** 31];

function describeLargeMachine(seed = 1) {
  const random = generator(seed);
  const text = (i) => `${random.pick(TEXTS)}#${i}`;

  const pids = new Set();
  const processes = [];
  while (processes.length < 3000) {
    // Both halves of the unsigned range, so ids above 2^31 come out positive.
    const pid = random.chance(0.2) ? 2 ** 31 + random.int(2 ** 31) : 1 + random.int(2 ** 31 - 1);
    if (pids.has(pid)) continue;
    pids.add(pid);
    const bundleId = random.chance(0.1) ? null : random.chance(0.05) ? '' : text(processes.length);
    processes.push({ pid, bundleId, input: random.chance(0.5), output: random.chance(0.6) });
  }

  const applications = [];
  for (let i = 0; i < 400; i += 1) applications.push({ pid: 100 + i, bundleId: `com.example.${text(i)}`, localizedName: 'App' });

  const windowPids = [];
  const windowsByPid = {};
  for (let i = 0; i < 50; i += 1) {
    const pid = 1000 + i;
    windowPids.push(pid);
    windowsByPid[pid] = [
      { title: text(i), document: { url: `https://meet.example/${i}` } },
      { title: text(i + 1) },
    ];
  }

  // Children in pre-order until about `budget` nodes exist.
  let made = 0;
  const element = (depth) => {
    made += 1;
    const e = { role: random.chance(0.1) ? '' : random.pick(['AXButton', 'AXGroup', 'AXStaticText']) };
    for (const key of ['description', 'title', 'identifier']) if (random.chance(0.5)) e[key] = random.chance(0.1) ? '' : text(made);
    if (random.chance(0.5)) e.value = random.chance(0.2) ? 42 : text(made);
    if (random.chance(0.8)) {
      e.position = [random.pick(COORDINATES), random.pick(COORDINATES)];
      if (random.chance(0.9)) e.size = [random.pick(COORDINATES), random.pick(COORDINATES)];
    }
    const children = depth < 6 && made < 4800 ? random.int(5) : 0;
    e.children = [];
    for (let c = 0; c < children && made < 4800; c += 1) e.children.push(element(depth + 1));
    return e;
  };
  const treeWindows = [];
  for (let w = 0; w < 4; w += 1) {
    const window = { title: w === 2 ? '' : text(w), children: [] };
    if (w !== 1) {
      window.position = [random.pick(COORDINATES), random.pick(COORDINATES)];
      window.size = [random.pick(COORDINATES), random.pick(COORDINATES)];
    }
    while (made < 1200 * (w + 1)) window.children.push(element(0));
    treeWindows.push(window);
  }

  const formats = [];
  for (let i = 0; i < 1500; i += 1) formats.push(`public.${random.pick(TEXTS).replace(/\u0000/g, '')}.${i}`);

  return { processes, applications, windowPids, windowsByPid, treePid: 77, treeWindows, formats };
}

function loadLargeMachine(machine, pastebay) {
  macsim.reset();
  macsim.setAccessibilityTrusted(true);
  for (const p of machine.processes) macsim.addProcess(p);
  for (const a of machine.applications) macsim.addRunningApplication(a);
  for (const pid of machine.windowPids) macsim.setAccessibilityApplication(pid, { windows: machine.windowsByPid[pid] });
  macsim.setAccessibilityApplication(machine.treePid, { windows: machine.treeWindows });
  pastebay.write(machine.formats.map((format) => ({ format, data: Buffer.alloc(1) })));
}

// The tree read that lists every node: all windows expanded, values read.
const TREE_OPTIONS = { maxDepth: 32, maxNodes: 5000, includeValues: true, expandWindowTitlePrefixes: [''] };

// Texts reach the modules as C strings: each ends at its first NUL.
const cText = (text) => text.split('\0')[0];

function frameOf(element) {
  return element.position && element.size ? [...element.position, ...element.size] : undefined;
}

function expectedNodes(children, depth, nodes) {
  for (const e of children) {
    const node = { depth, role: cText(e.role) };
    for (const [key, from] of [['name', 'description'], ['title', 'title'], ['value', 'value'], ['identifier', 'identifier']]) {
      if (typeof e[from] === 'string' && cText(e[from]) !== '') node[key] = cText(e[from]);
    }
    const frame = frameOf(e);
    if (frame) node.frame = frame;
    nodes.push(node);
    expectedNodes(e.children, depth + 1, nodes);
  }
  return nodes;
}

function expectedResults(machine) {
  return {
    snapshot: machine.processes
      .filter((p) => p.input || p.output)
      .sort((a, b) => a.pid - b.pid)
      .map((p) => ({ processId: p.pid, processName: cText(p.bundleId ?? ''), inputActive: p.input, outputActive: p.output })),
    apps: machine.applications.map((a) => ({ processId: a.pid, processName: cText(a.bundleId) })),
    windows: machine.windowPids.flatMap((pid) =>
      machine.windowsByPid[pid].map((w) =>
        w.document ? { processId: pid, title: cText(w.title), url: cText(w.document.url) } : { processId: pid, title: cText(w.title) },
      ),
    ),
    tree: machine.treeWindows.map((w) => {
      const frame = frameOf(w);
      const nodes = expectedNodes(w.children, 0, []);
      return frame ? { title: cText(w.title), frame, nodes } : { title: cText(w.title), nodes };
    }),
    formats: machine.formats,
  };
}

// Every result the machine gives, read through the modules.
async function readResults(presence, pastebay, machine) {
  return {
    snapshot: presence.snapshot(),
    apps: presence.getRunningApps(),
    windows: await presence.getWindows(machine.windowPids),
    tree: await presence.getAccessibilityTree(machine.treePid, TREE_OPTIONS),
    formats: pastebay.formats(),
  };
}

// Fails unless `actual` has exactly the expected own properties, in the same
// order, as plain writable, enumerable, configurable data properties, with
// the same prototype, down to every element; numbers compared with Object.is.
function assertSameResult(actual, expected, path = 'result') {
  const fail = (what) => {
    throw new Error(`${path}: ${what}`);
  };
  if (expected === null || typeof expected !== 'object') {
    if (!Object.is(actual, expected)) fail(`${JSON.stringify(actual)} instead of ${JSON.stringify(expected)}`);
    return;
  }
  if (actual === null || typeof actual !== 'object') fail(`${JSON.stringify(actual)} instead of an object`);
  const prototype = Array.isArray(expected) ? Array.prototype : Object.prototype;
  if (Object.getPrototypeOf(actual) !== prototype) fail('another prototype');
  if (Array.isArray(actual) !== Array.isArray(expected)) fail('array or not');
  const keys = Reflect.ownKeys(actual);
  const expectedKeys = Reflect.ownKeys(expected);
  if (keys.length !== expectedKeys.length || keys.some((key, i) => key !== expectedKeys[i])) {
    fail(`keys ${keys.slice(0, 12).join(',')} instead of ${expectedKeys.slice(0, 12).join(',')}`);
  }
  for (const key of expectedKeys) {
    const descriptor = Object.getOwnPropertyDescriptor(actual, key);
    if (key !== 'length' && !(descriptor.writable && descriptor.enumerable && descriptor.configurable && 'value' in descriptor)) {
      fail(`${String(key)} is not a plain data property`);
    }
    assertSameResult(descriptor.value, expected[key], `${path}.${String(key)}`);
  }
}

module.exports = { describeLargeMachine, loadLargeMachine, expectedResults, readResults, assertSameResult, TREE_OPTIONS };
