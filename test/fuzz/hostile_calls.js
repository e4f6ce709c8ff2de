'use strict';
// Hostile callers: every function of quorvel-presence and Pastebay called
// with arguments built to hurt (wrong types, NUL in names, holes, huge
// lengths, proxies and getters that throw, lie, change the array or call
// the module again), checking each time that the call answers as the
// modules say they do:
//   - it returns, or throws a TypeError or Error with one of the modules'
//     own messages, or lets the caller's own exception through unchanged;
//   - every promise settles;
//   - a write that throws leaves the pasteboard as it was.
//
//   node test/fuzz/hostile_calls.js [--seed N] [--calls N]
//
// On the simulated Mac (the default) the machine is scripted first. With
// QUORVEL_PLATFORM=linux the calls meet this machine's desktop: a private
// session, real applications, and another application's copy on the
// clipboard that every failed write must leave in place.
//
// Prints the command that replays the run; a failure names the call.
const { generator, numericOptions, replayCommand } = require('../stress/seeded');
const { PRESENCE_METHODS } = require('../../lib/presence_methods');

const options = numericOptions(process.argv.slice(2), { seed: null, calls: 5000 });
const random = generator(options.seed);
const onSimulatedMac = (process.env.QUORVEL_PLATFORM ?? 'macsim') === 'macsim';
const onLinuxDesktop = !onSimulatedMac && process.platform === 'linux';
// Loaded once the machine is ready (on Linux, inside the desktop session).
let presence = null;
let pastebay = null;

console.log(`hostile calls: ${options.calls} calls`);
console.log(`replay: ${replayCommand(__filename, options)}`);

const MESSAGES = new Set([
  'Activity listener expected',
  'Failed to create activity callback',
  'Permission kind expected',
  'Failed to create permission promise',
  'Process id array expected',
  'Process id array too long (at most 1048576 ids)',
  'Process id and tree options expected',
  'Too many window title prefixes (at most 1048576)',
  'Expected exactly 1 argument',
  'Expected a string',
  'Expected non-empty format name',
  'Expected a format name without NUL characters',
  'Expected an array',
  'Expected at least 1 item in the array',
  'Expected at most 1048576 items in the array',
  'Expected an object',
  'Missing key: format',
  'Invalid key: format is not a string',
  'Fromat is empty',
  'Invalid key: format contains a NUL character',
  'Missing key: data',
  'Invalid key: data is not a buffer',
]);

// What the caller's own code throws; it must reach the caller unchanged.
class CallerError extends Error {}

// Set by hooks that change the pasteboard from inside a call.
let pasteboardTouchedByHook = false;

// Processes to ask about: on Linux the real applications' come first.
let PIDS = [4242, 4243, 77];
const FORMATS = ['public.utf8-plain-text', 'public.html', 'com.example.fuzz'];

function hostileString() {
  return random.pick([
    () => '',
    () => 'a',
    () => '\0',
    () => 'a\0b',
    () => '\0x',
    () => `${random.pick(FORMATS)}\0anything`,
    () => random.pick(FORMATS),
    () => random.pick(['systemAudio', 'screenRecording', 'accessibility', 'systemaudio', 'systemAudio\0']),
    () => '\ud800',
    () => 'x'.repeat(random.int(100000)),
    () => '\u202e\u0085\x1b[31m',
    () => String.fromCharCode(...Array.from({ length: random.int(20) }, () => random.int(0x10000))),
  ])();
}

function hostileNumber() {
  return random.pick([0, -0, 1, -1, 12.9, NaN, Infinity, -Infinity, 2 ** 32, 2 ** 53, -(2 ** 31), 4242, 1e308, 5e-324]);
}

function hostileBytes() {
  const buffer = Buffer.from(hostileString().slice(0, 64));
  return random.pick([
    () => buffer,
    () => new Uint16Array(random.int(8)),
    () => new Float64Array([1.5, NaN]),
    () => new DataView(new ArrayBuffer(random.int(16))),
    () => new DataView(buffer.buffer, buffer.byteOffset, buffer.length),
    () => {
      const view = new Uint8Array(8);
      structuredClone(view.buffer, { transfer: [view.buffer] }); // detaches it
      return view;
    },
    () => new ArrayBuffer(4),
    () => Buffer.alloc(0),
  ])();
}

// A property that the caller's getter answers: plainly, differently each
// time, by throwing, or after calling the module again.
function defineHostile(object, key, value) {
  const kind = random.int(6);
  if (kind === 0) {
    Object.defineProperty(object, key, { get() { throw new CallerError(`getter ${key}`); }, enumerable: true });
  } else if (kind === 1) {
    let reads = 0;
    const second = hostileValue(1);
    Object.defineProperty(object, key, { get: () => (reads++ === 0 ? value : second), enumerable: true });
  } else if (kind === 2) {
    Object.defineProperty(object, key, {
      get() {
        reentrantCall();
        return value;
      },
      enumerable: true,
    });
  } else {
    object[key] = value;
  }
  return object;
}

function reentrantCall() {
  random.pick([
    () => { pasteboardTouchedByHook = true; pastebay.clear(); },
    () => { pasteboardTouchedByHook = true; pastebay.write([{ format: 'com.example.hook', data: Buffer.from('h') }]); },
    () => presence.snapshot(),
    () => presence.stop(),
    () => presence.start(() => {}),
    () => presence.getWindows([4242]).catch(() => {}),
  ])();
}

function hostileArray(depth, element) {
  return random.pick([
    () => Array.from({ length: random.int(5) }, element),
    () => [element(), , element()], // a hole
    () => {
      const array = [];
      array.length = 2 ** 32 - 1; // all holes
      return array;
    },
    () => {
      // Holes that read through a prototype proxy: every read answers.
      if (!random.chance(0.05)) return [element()];
      const array = [];
      array.length = random.chance(0.5) ? 2 ** 32 - 1 : 3000;
      Object.setPrototypeOf(array, new Proxy(Array.prototype, {
        get: (target, key) => (typeof key === 'string' && /^\d+$/.test(key) ? element() : Reflect.get(target, key)),
      }));
      return array;
    },
    () => {
      // An element getter that empties or grows the array mid-read.
      const array = [element(), element()];
      Object.defineProperty(array, 0, {
        get() {
          if (random.chance(0.5)) array.length = 0;
          else array.push(element());
          return element();
        },
      });
      return array;
    },
    () => defineHostile([], 0, element()),
    () => new Proxy([element()], { get() { throw new CallerError('array proxy'); } }),
    () => {
      const { proxy, revoke } = Proxy.revocable([element()], {});
      revoke();
      return proxy;
    },
  ])();
}

function writeItem(depth) {
  const item = random.pick([() => ({}), () => function item() {}, () => Object.create({ format: 'proto', data: Buffer.from('p') })])();
  if (random.chance(0.9)) defineHostile(item, 'format', random.chance(0.7) ? random.pick(FORMATS) : hostileValue(depth + 1));
  if (random.chance(0.9)) defineHostile(item, 'data', random.chance(0.7) ? hostileBytes() : hostileValue(depth + 1));
  return item;
}

function treeOptions(depth) {
  const object = {};
  if (random.chance(0.5)) defineHostile(object, 'maxDepth', random.chance(0.5) ? random.int(40) : hostileValue(depth + 1));
  if (random.chance(0.5)) defineHostile(object, 'maxNodes', random.chance(0.5) ? random.int(6000) : hostileValue(depth + 1));
  if (random.chance(0.5)) defineHostile(object, 'includeValues', random.chance(0.5) ? true : hostileValue(depth + 1));
  if (random.chance(0.5)) {
    defineHostile(object, 'expandWindowTitlePrefixes', hostileArray(depth + 1, () => (random.chance(0.8) ? hostileString() : hostileValue(depth + 2))));
  }
  return object;
}

function hostileValue(depth = 0) {
  const choices = [
    () => undefined, () => null, () => true, hostileNumber, hostileString, () => Symbol('s'), () => 10n,
    hostileBytes, () => () => {}, () => ({}), () => new Date(0), () => Promise.resolve(1),
    () => new Proxy({}, { get() { throw new CallerError('object proxy'); }, has() { throw new CallerError('has'); } }),
  ];
  if (depth < 2) {
    choices.push(
      () => hostileArray(depth, () => hostileValue(depth + 1)),
      () => hostileArray(depth, () => writeItem(depth + 1)),
      () => hostileArray(depth, hostileNumber),
      () => treeOptions(depth),
    );
  }
  return random.pick(choices)();
}

// Arguments for one function: mostly of the right shape with hostile parts,
// sometimes anything at all.
const SHAPES = {
  isSupported: () => [],
  snapshot: () => [],
  start: () => [random.chance(0.8) ? () => {} : hostileValue()],
  stop: () => [],
  getPermissionStatus: () => [random.chance(0.5) ? hostileString() : hostileValue()],
  requestPermission: () => [random.chance(0.5) ? hostileString() : hostileValue()],
  getRunningApps: () => [],
  getOwningApps: () => [hostileArray(0, () => (random.chance(0.8) ? random.pick(PIDS) : hostileValue(1)))],
  getWindows: () => [hostileArray(0, () => (random.chance(0.8) ? random.pick(PIDS) : hostileValue(1)))],
  getAccessibilityTree: () => [random.chance(0.7) ? random.pick(PIDS) : hostileValue(), treeOptions(0)],
  write: () => [hostileArray(0, () => (random.chance(0.8) ? writeItem(1) : hostileValue(1)))],
  formats: () => [],
  clear: () => [],
  read: () => [random.chance(0.6) ? hostileString() : hostileValue()],
  changeCounter: () => [],
};
const FUNCTIONS = [
  ...PRESENCE_METHODS.map((name) => ({ name, module: () => presence })),
  ...['write', 'formats', 'clear', 'read', 'changeCounter'].map((name) => ({ name, module: () => pastebay })),
];

function argumentsFor(name) {
  const args = SHAPES[name]();
  if (random.chance(0.1)) args.push(hostileValue()); // one too many
  if (random.chance(0.05)) args.length = 0; // none at all
  return args;
}

function pasteboardState() {
  const formats = pastebay.formats();
  return JSON.stringify({ formats, data: formats.map((f) => (f.includes('\0') ? '' : pastebay.read(f).toString('hex'))), count: pastebay.changeCounter() });
}

function prepareSimulatedMachine() {
  const macsim = require('../../lib/macsim.js');
  macsim.reset();
  macsim.addProcess({ pid: 4242, bundleId: 'com.example.confero', input: true });
  macsim.setAccessibilityTrusted(true);
  macsim.addRunningApplication({ pid: 4242, bundleId: 'com.example.confero', localizedName: 'Confero' });
  macsim.setAccessibilityApplication(4242, {
    windows: [{ title: 'Meeting', document: { url: 'https://meet.example/x' }, children: [{ role: 'AXButton', title: 'Leave' }] }],
  });
  macsim.setConsentRequestBehavior({ mode: 'at-once', granted: true });
  macsim.setPasteboardContents([{ type: 'public.utf8-plain-text', data: Buffer.from('before') }]);
}

// Another application owns the clipboard again this often, so that failed
// writes keep meeting contents that are not ours.
const OTHER_COPY_EVERY = 200;

function fail(index, name, args, problem) {
  const shown = args.map((a) => { try { return typeof a === 'symbol' ? a.toString() : String(a).slice(0, 80); } catch { return '(unprintable)'; } });
  throw new Error(`call ${index}: ${name}(${shown.join(', ')}): ${problem}`);
}

// What the engine itself throws while the module reads a caller's value:
// it is the caller's value that throws, so it too must come through as it is.
const ENGINE_MESSAGES = [/on a proxy that has been revoked$/];

function checkThrown(index, name, args, error) {
  if (error instanceof CallerError) return;
  if (error instanceof TypeError && ENGINE_MESSAGES.some((pattern) => pattern.test(error.message))) return;
  if (!(error instanceof Error)) fail(index, name, args, `threw a non-error ${String(error)}`);
  if (error.constructor !== TypeError && error.constructor !== Error) fail(index, name, args, `threw ${error.name}: ${error.message}`);
  // A name a getter changed between the passes is one the pasteboard would not store.
  const refused = error.constructor === Error && error.message.startsWith('Pasteboard did not store format: ');
  if (!MESSAGES.has(error.message) && !refused) fail(index, name, args, `threw an unknown message ${JSON.stringify(error.message)}`);
  if ('code' in error) fail(index, name, args, `error carries a code ${error.code}`);
}

async function main() {
  const desktop = onLinuxDesktop ? await require('../stress/linux_desktop').openDesktop(random) : null;
  presence = require('../../lib/index.js');
  pastebay = require('../../lib/pastebay.js');
  if (onSimulatedMac) prepareSimulatedMachine();
  if (desktop) PIDS = [...desktop.appPids, 77];
  try {
    await callHostilely(desktop);
  } finally {
    presence.stop();
    if (desktop) await desktop.close();
  }
  console.log(`done: ${options.calls} calls`);
}

async function callHostilely(desktop) {
  const promises = [];
  for (let index = 0; index < options.calls; index += 1) {
    if (desktop && index % OTHER_COPY_EVERY === 0) {
      await Promise.all(promises.splice(0));
      await desktop.giveClipboardToAnotherApplication(`copied by another application before call ${index}`);
    }
    const { name, module } = random.pick(FUNCTIONS);
    const args = argumentsFor(name);
    pasteboardTouchedByHook = false;
    const before = name === 'write' ? pasteboardState() : null;
    let result;
    try {
      result = module()[name](...args);
    } catch (error) {
      checkThrown(index, name, args, error);
      if (before !== null && !pasteboardTouchedByHook) {
        const after = pasteboardState();
        if (after !== before) fail(index, name, args, `a write that threw (${error.message}) changed the pasteboard\nbefore: ${before}\nafter:  ${after}`);
      }
      continue;
    }
    if (['requestPermission', 'getWindows', 'getAccessibilityTree'].includes(name)) {
      if (!(result instanceof Promise)) fail(index, name, args, 'no promise');
      promises.push(result.then(() => {}, (error) => checkThrown(index, name, args, error)));
    } else if (name === 'getOwningApps' && !Array.isArray(result)) {
      fail(index, name, args, 'no array');
    } else if (name === 'read' && !Buffer.isBuffer(result)) {
      fail(index, name, args, 'no Buffer');
    }
    if (index % 200 === 0) await Promise.all(promises.splice(0)); // keep the outstanding reads few
  }
  const timeout = new Promise((_, reject) => {
    setTimeout(() => reject(new Error('a promise never settled')), 30000).unref();
  });
  await Promise.race([Promise.all(promises), timeout]);
}

main().catch((error) => {
  console.error(error);
  console.error(`replay: ${replayCommand(__filename, options)}`);
  process.exitCode = 1;
});
