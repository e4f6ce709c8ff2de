'use strict';
// Each result's conversion into JavaScript values against JSON.parse of the
// same result (what a caller pays when a helper process prints JSON):
//   conversion: the module's conversion alone, run by bench/native on the
//               records of a real result (the goal: at most 1.0×);
//   call:       the whole call, with the simulated platform read in it.
const assert = require('node:assert/strict');
// The scripting API first: it chooses the simulated Mac for this process.
const macsim = require('../lib/macsim.js');
const presence = require('../lib/index.js');
const pastebay = require('../lib/pastebay.js');
const { loadNative } = require('../lib/native.js');
const { compare, formatNs, ratio } = require('./lib/measure');

const conversion = loadNative('conversion_bench');

// How many runs make a round of about a millisecond for a result of `size` records.
const repsFor = (size) => Math.max(2, Math.floor(2000 / Math.max(1, size)));

function setMachine(build) {
  macsim.reset();
  macsim.setAccessibilityTrusted(true);
  build();
}

const cases = [
  ...[10, 1000, 10000].map((processes) => ({
    name: `snapshot(), ${processes} processes`,
    kind: 'activities',
    size: processes,
    build: () => {
      for (let pid = 1; pid <= processes; pid += 1) {
        macsim.addProcess({ pid, bundleId: `com.example.app${pid}`, input: pid % 3 === 0, output: pid % 2 === 0 || pid % 3 !== 0 });
      }
    },
    call: () => presence.snapshot(),
  })),
  {
    name: 'getRunningApps(), 100 applications',
    kind: 'apps',
    size: 100,
    build: () => {
      for (let pid = 1; pid <= 100; pid += 1) macsim.addRunningApplication({ pid, bundleId: `com.example.app${pid}`, localizedName: 'App' });
    },
    call: () => presence.getRunningApps(),
  },
  {
    name: 'getWindows, 100 windows',
    kind: 'windows',
    size: 100,
    async: true,
    build: () => {
      for (let pid = 1; pid <= 10; pid += 1) {
        macsim.setAccessibilityApplication(pid, {
          windows: Array.from({ length: 10 }, (_, i) => ({
            title: `Meeting ${pid}.${i}: weekly planning`,
            ...(i % 2 === 0 ? { document: { url: `https://meet.example/${pid}/${i}` } } : {}),
          })),
        });
      }
    },
    call: () => presence.getWindows([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]),
  },
  {
    name: 'getAccessibilityTree, 5000 nodes',
    kind: 'tree',
    size: 5000,
    async: true,
    build: () => {
      const leaf = (i) => ({ role: 'AXButton', title: `Button ${i}`, identifier: `button-${i}`, position: [i % 1280, 24 * (i % 30)], size: [80, 24] });
      const group = (g) => ({
        role: 'AXGroup',
        description: `Group ${g}`,
        position: [0, 40 * g],
        size: [1280, 40],
        children: Array.from({ length: 9 }, (_, k) => leaf(g * 9 + k)),
      });
      macsim.setAccessibilityApplication(4242, {
        windows: [{ title: 'Meeting', position: [0, 0], size: [1280, 800], children: Array.from({ length: 500 }, (_, g) => group(g)) }],
      });
    },
    call: () => presence.getAccessibilityTree(4242, { maxNodes: 5000, expandWindowTitlePrefixes: ['Meeting'] }),
  },
  ...[5, 50, 2000].map((count) => ({
    name: `formats(), ${count} types`,
    kind: 'formats',
    size: count,
    build: () => pastebay.write(Array.from({ length: count }, (_, i) => ({ format: `com.example.format.${i}`, data: Buffer.alloc(1) }))),
    call: () => pastebay.formats(),
  })),
];

async function main() {
  console.log('Conversions against JSON.parse of the same result (medians; lower is better, goal ≤ 1.0×)');
  const over = [];
  for (const c of cases) {
    setMachine(c.build);
    const result = await c.call();
    const json = JSON.stringify(result);
    conversion.load(c.kind, result);
    assert.deepEqual(conversion.convert(c.kind), result);
    const reps = repsFor(c.size);
    const t = await compare(
      {
        conversion: { run: () => conversion.convert(c.kind) },
        parse: { run: () => JSON.parse(json) },
        call: { run: c.call, async: c.async },
      },
      { reps },
    );
    const conversionRatio = t.conversion / t.parse;
    if (conversionRatio > 1) over.push({ c, t });
    console.log(
      `  ${c.name.padEnd(36)} conversion ${formatNs(t.conversion).padStart(9)} = ${ratio(conversionRatio).padStart(6)}` +
        `   call ${formatNs(t.call).padStart(9)} = ${ratio(t.call / t.parse).padStart(6)}   JSON.parse ${formatNs(t.parse)}`,
    );
  }
  if (over.some(({ c }) => c.kind === 'formats')) await formatsFloor();
  console.log(
    '  (call: the simulated platform read is part of it; the conversion is what this module does with the values)',
  );
}

// Why formats() of a list of strings cannot get to JSON.parse through
// Node-API: the floor is making the strings alone, plus one call into the
// module, and JSON.parse pays less than either for short strings.
async function formatsFloor() {
  for (const count of [5, 2000]) {
    setMachine(() =>
      pastebay.write(Array.from({ length: count }, (_, i) => ({ format: `com.example.format.${i}`, data: Buffer.alloc(1) }))),
    );
    const json = JSON.stringify(pastebay.formats());
    conversion.load('formats', pastebay.formats());
    const t = await compare(
      {
        strings: { run: () => conversion.convert('formats-strings-only') },
        empty: { run: () => conversion.convert('nothing') },
        parse: { run: () => JSON.parse(json) },
      },
      { reps: repsFor(count) },
    );
    console.log(
      `  floor, formats() of ${String(count).padStart(4)}: the strings alone ${formatNs(t.strings)} = ${ratio(t.strings / t.parse)},` +
        ` an empty call into the module ${formatNs(t.empty)} = ${ratio(t.empty / t.parse)} of JSON.parse ${formatNs(t.parse)}`,
    );
  }
  console.log(
    '  formats() takes the fastest route there is (one call per 1024 names, no Node-API call per element besides the\n' +
      '  string): V8 keeps short JSON string values in its string table and JSON.parse reuses them, while each\n' +
      '  Node-API string is a new one, and the fixed cost of calling into a module is near JSON.parse of a few names.',
  );
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
