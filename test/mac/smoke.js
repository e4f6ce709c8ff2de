'use strict';
// A smoke run of the modules on the machine they are built for: on a Mac,
// the real frameworks. It checks shapes, not values: whatever processes,
// permissions and pasteboard the machine has, each answer must have the
// module's form. Leaves the pasteboard empty. Prints what it saw as JSON;
// exits non-zero on the first wrong answer.
const assert = require('node:assert/strict');
const presence = require('../..');
const pastebay = require('../../lib/pastebay.js');

const KINDS = ['systemAudio', 'screenRecording', 'accessibility'];
const STATUSES = ['granted', 'denied', 'not-determined', 'not-required', 'unknown'];

const supported = presence.isSupported();
assert.equal(typeof supported, 'boolean', 'isSupported answers a boolean');

const activity = presence.snapshot();
assert.ok(Array.isArray(activity), 'snapshot answers an array');
if (!supported) assert.deepEqual(activity, [], 'without process objects the snapshot is empty');
for (const entry of activity) {
  assert.deepEqual(Object.keys(entry), ['processId', 'processName', 'inputActive', 'outputActive']);
  assert.ok(Number.isInteger(entry.processId) && entry.processId >= 0);
  assert.equal(typeof entry.processName, 'string');
  assert.equal(typeof entry.inputActive, 'boolean');
  assert.equal(typeof entry.outputActive, 'boolean');
}

const permissions = {};
for (const kind of KINDS) {
  permissions[kind] = presence.getPermissionStatus(kind);
  assert.ok(STATUSES.includes(permissions[kind]), `${kind}: ${permissions[kind]}`);
}
// Before macOS 14.2 there is no system-audio consent to answer for.
if (!supported) assert.equal(permissions.systemAudio, 'unknown', 'without process objects system audio is unknown');

// A round trip through the general pasteboard, under a type of our own and
// plain text: what is written is read back byte for byte.
const format = 'com.quorvel.smoke';
const data = Buffer.from(`quorvel smoke ${process.pid} ${Date.now()} \u00e9\u{1F600}`);
const before = pastebay.changeCounter();
assert.equal(pastebay.write([{ format, data }, { format: 'public.utf8-plain-text', data: Buffer.from('quorvel smoke') }]), 2);
const afterWrite = pastebay.changeCounter();
assert.ok(afterWrite > before, `the change count moved on write (${before} -> ${afterWrite})`);
const formats = pastebay.formats();
assert.ok(formats.includes(format) && formats.includes('public.utf8-plain-text'), `formats: ${formats.join(', ')}`);
assert.deepEqual(pastebay.read(format), data);
assert.deepEqual(pastebay.read('public.utf8-plain-text'), Buffer.from('quorvel smoke'));
assert.equal(pastebay.clear(), null);
assert.ok(pastebay.changeCounter() > afterWrite, 'the change count moved on clear');
assert.equal(pastebay.read(format).length, 0);

console.log(JSON.stringify({ supported, processes: activity.length, permissions, pasteboard: 'round trip ok' }));
