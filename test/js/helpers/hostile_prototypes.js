'use strict';
// Runs in a worker: loads the modules, makes Object.prototype and
// Array.prototype hostile in the way workerData.hostility names, reads every
// result of the machine the parent loaded, then makes the prototypes plain
// again and posts how each result differs from workerData.expected, the
// setter calls it saw, and any read whose promise did not settle.
const { parentPort, workerData } = require('node:worker_threads');
const presence = require('../../../lib/index.js');
const pastebay = require('../../../lib/pastebay.js');
const { assertSameResult } = require('./large_machine');

const RESULT_KEYS = ['processId', 'processName', 'inputActive', 'outputActive', 'title', 'url', 'frame', 'nodes',
  'depth', 'role', 'name', 'value', 'identifier', 'windows', 'cutShort'];
const INDEXES = ['0', '1', '2', '300', '1200'];

// While the prototypes are hostile this code itself must not assign an
// element or property that is not its own yet: it keeps plain variables,
// strings and closures, and descriptors without a prototype.
let setterCalls = '';
let undoAll = () => {};

function define(target, key, descriptor) {
  Object.defineProperty(target, key, { __proto__: null, configurable: true, ...descriptor });
  const undoBefore = undoAll;
  undoAll = () => {
    delete target[key];
    undoBefore();
  };
}

// Whether a stored value is an element of one of the results: Node's own
// code stores into arrays too, and an Array.prototype setter sees that.
function isResultElement(value) {
  if (typeof value === 'string') return true;
  if (Array.isArray(value)) return value.length === 4 && value.every((n) => typeof n === 'number');
  return value !== null && typeof value === 'object' && RESULT_KEYS.some((key) => Object.hasOwn(value, key));
}

// Node itself assigns elements of arrays, so element setters and the proxy
// record only the results' elements and leave Node's alone; a throwing or
// read-only element would stop Node before the modules were reached.
const hostilities = {
  'throwing setters on Object.prototype': () => {
    for (const key of RESULT_KEYS) {
      define(Object.prototype, key, {
        get() {
          return undefined;
        },
        set(value) {
          setterCalls += `${key} `;
          throw new Error(`setter for ${key} called with ${typeof value}`);
        },
      });
    }
  },
  'read-only values on Object.prototype': () => {
    for (const key of RESULT_KEYS) define(Object.prototype, key, { value: 'inherited', writable: false });
  },
  'element setters on Array.prototype that drop what they get': () => {
    for (const index of INDEXES) {
      const stored = new WeakMap();
      define(Array.prototype, index, {
        get() {
          return stored.get(this);
        },
        set(value) {
          if (isResultElement(value)) setterCalls += `[${index}] `;
          else stored.set(this, value);
        },
      });
    }
  },
  'a proxy behind Array.prototype': () => {
    const original = Object.getPrototypeOf(Array.prototype);
    const handler = {
      __proto__: null,
      set(target, key, value, receiver) {
        if (isResultElement(value)) setterCalls += `proxy[${String(key)}] `;
        return Reflect.set(target, key, value, receiver);
      },
    };
    Object.setPrototypeOf(Array.prototype, new Proxy(original, handler));
    undoAll = () => Object.setPrototypeOf(Array.prototype, original);
  },
};

// Settles with { value } or { error }, or with 'pending' when the promise has
// not settled in time.
function settled(promise, ms) {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve('pending'), ms);
    promise.then(
      (value) => {
        clearTimeout(timer);
        resolve({ value });
      },
      (error) => {
        clearTimeout(timer);
        resolve({ error });
      },
    );
  });
}

function attempt(read) {
  try {
    return { value: read() };
  } catch (error) {
    return { error };
  }
}

(async () => {
  hostilities[workerData.hostility]();
  const snapshot = attempt(() => presence.snapshot());
  const apps = attempt(() => presence.getRunningApps());
  const formats = attempt(() => pastebay.formats());
  const windowsRead = presence.getWindows(workerData.windowPids);
  const treeRead = presence.getAccessibilityTree(workerData.treePid, workerData.treeOptions);
  const cutTreeRead = presence.getAccessibilityTree(workerData.treePid, workerData.cutTreeOptions);
  const windows = await settled(windowsRead, 20000);
  const tree = await settled(treeRead, 20000);
  const cutTree = await settled(cutTreeRead, 20000);
  undoAll();

  const outcomes = { snapshot, apps, formats, windows, tree, cutTree };
  const report = { read: [], differences: [], setterCalls: setterCalls.split(' ').filter(Boolean), pending: [], failures: [] };
  for (const [name, outcome] of Object.entries(outcomes)) {
    if (outcome === 'pending') {
      report.pending.push(name);
    } else if (outcome.error) {
      report.failures.push(`${name}: ${outcome.error.message}`);
    } else {
      report.read.push(name);
      try {
        assertSameResult(outcome.value, workerData.expected[name], name);
      } catch (error) {
        report.differences.push(error.message);
      }
    }
  }
  parentPort.postMessage(report);
})();
