'use strict';
// Every in-process call against spawning a trivial helper (/bin/true), the
// least any design that runs a helper per call would pay.
const { spawnSync } = require('node:child_process');
// The scripting API first: it chooses the simulated Mac for this process.
const macsim = require('../lib/macsim.js');
const presence = require('../lib/index.js');
const pastebay = require('../lib/pastebay.js');
const { compare, formatNs } = require('./lib/measure');

function setMachine() {
  macsim.reset();
  macsim.setAccessibilityTrusted(true);
  macsim.setScreenCaptureAllowed(true);
  for (let pid = 1; pid <= 10; pid += 1) {
    macsim.addProcess({ pid, bundleId: `com.example.app${pid}`, input: pid % 2 === 0, output: true });
    macsim.addRunningApplication({ pid, bundleId: `com.example.app${pid}` });
  }
  macsim.setAccessibilityApplication(1, {
    windows: [{ title: 'Meeting', document: { url: 'https://meet.example/a' }, children: [{ role: 'AXButton', title: 'Leave' }] }],
  });
  pastebay.write([{ format: 'public.utf8-plain-text', data: Buffer.from('hello') }]);
}

const calls = {
  'isSupported()': { run: () => presence.isSupported() },
  'snapshot(), 10 processes': { run: () => presence.snapshot() },
  "getPermissionStatus('screenRecording')": { run: () => presence.getPermissionStatus('screenRecording') },
  "requestPermission('screenRecording')": { run: () => presence.requestPermission('screenRecording'), async: true },
  'getRunningApps(), 10 applications': { run: () => presence.getRunningApps() },
  'getWindows([1])': { run: () => presence.getWindows([1]), async: true },
  'getAccessibilityTree(1)': { run: () => presence.getAccessibilityTree(1), async: true },
  'pastebay.formats()': { run: () => pastebay.formats() },
  "pastebay.read('public.utf8-plain-text')": { run: () => pastebay.read('public.utf8-plain-text') },
  'pastebay.changeCounter()': { run: () => pastebay.changeCounter() },
  // A plain worker round trip: what any read on a worker thread pays at least.
  "fs.promises.access('/')": { run: () => require('node:fs').promises.access('/'), async: true },
};

async function main() {
  setMachine();
  const spawn = await compare({ spawn: { run: () => spawnSync('/bin/true') } }, { rounds: 9 });
  console.log(`Calls against spawning /bin/true (${formatNs(spawn.spawn)} each; how many times faster)`);
  const times = await compare(calls, { rounds: 9, reps: 200 });
  for (const [name, ns] of Object.entries(times)) {
    console.log(`  ${name.padEnd(42)} ${formatNs(ns).padStart(9)}   ${Math.round(spawn.spawn / ns).toLocaleString('en-US').padStart(8)}×`);
  }
  // The reads on the accessibility queue, against that round trip (the goal: at most 1.2x).
  const roundTrip = times["fs.promises.access('/')"];
  const ratio = (name) => (times[name] / roundTrip).toFixed(2);
  console.log(`  against a plain worker round trip: getWindows([1]) ${ratio('getWindows([1])')}x, ` +
    `getAccessibilityTree(1) ${ratio('getAccessibilityTree(1)')}x`);
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
