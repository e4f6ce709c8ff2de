// An application's ES module, run in a fresh project where the packed
// package was installed: every entry point imported (default and named),
// each module called against the simulated machine.
import assert from 'node:assert/strict';
import path from 'node:path';
import { createRequire } from 'node:module';
import { spawnSync } from 'node:child_process';
import presence, { snapshot, getWindows } from 'quorvel-presence';
import pastebay, { write, read } from 'quorvel-presence/pastebay';
import macsim, { liveObjectCount } from 'quorvel-presence/macsim';
import machines, { loadMachine } from 'quorvel-presence/machine';
import duskgate, { duskgatePath } from 'quorvel-presence/duskgate';
import sharedStream, { subscribe, unsubscribe } from 'quorvel-presence/shared-stream';
import detector, { decide } from 'quorvel-presence/meeting-detector';
import availability, { getAvailability } from 'quorvel-presence/availability';

const require = createRequire(import.meta.url);
const entries = {
  'quorvel-presence': presence,
  'quorvel-presence/pastebay': pastebay,
  'quorvel-presence/macsim': macsim,
  'quorvel-presence/machine': machines,
  'quorvel-presence/duskgate': duskgate,
  'quorvel-presence/shared-stream': sharedStream,
  'quorvel-presence/meeting-detector': detector,
  'quorvel-presence/availability': availability,
};
for (const [specifier, imported] of Object.entries(entries)) assert.equal(imported, require(specifier), specifier);

// The binaries are the package's prebuilt ones, the simulated Mac's.
const packageDir = path.dirname(require.resolve('quorvel-presence/package.json'));
assert.equal(
  duskgatePath(),
  path.join(packageDir, 'prebuilds', `${process.platform}-${process.arch}`, 'macsim', 'duskgate'),
);

const machine = loadMachine(path.join(packageDir, 'examples', 'machines', 'meeting.json'));
machine.advanceTo(1500);
assert.deepEqual(snapshot().map((a) => a.processId), [3131, 4242]);
const windows = await getWindows([4242]);
assert.ok(windows.some((w) => w.title.startsWith('Meeting')), JSON.stringify(windows));
assert.equal(decide(snapshot(), windows).inMeeting, true);
// The example machine trusts the process: every capability answers there.
const states = await getAvailability();
assert.deepEqual(Object.values(states).map((state) => state.available), [true, true, true, true, true, true]);

assert.equal(write([{ format: 'public.utf8-plain-text', data: Buffer.from('from the app') }]), 1);
assert.equal(read('public.utf8-plain-text').toString(), 'from the app');
assert.ok(liveObjectCount() >= 0);

assert.equal(spawnSync(duskgatePath(), [], { env: { ...process.env, MACSIM_LOCK_SCREEN_STATUS: '0' } }).status, 0);

const lists = [];
const listener = (list) => lists.push(list);
assert.equal(subscribe(listener), true);
const deadline = Date.now() + 20000;
while (lists.length === 0 && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 10));
unsubscribe(listener);
assert.deepEqual(lists[0].map((a) => a.processId), [3131, 4242]);

console.log('import: every entry point works');
