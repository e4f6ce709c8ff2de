// An application's CommonJS module: every entry point required, each module
// called against the simulated machine.
const assert = require('node:assert/strict');
const presence = require('quorvel-presence');
const pastebay = require('quorvel-presence/pastebay');
const macsim = require('quorvel-presence/macsim');
const { loadMachine } = require('quorvel-presence/machine');
const { duskgatePath } = require('quorvel-presence/duskgate');
const { subscribe, unsubscribe } = require('quorvel-presence/shared-stream');
const { MeetingDetector } = require('quorvel-presence/meeting-detector');

loadMachine({ processes: [{ pid: 7, bundleId: 'com.example.seven', input: true }] });
assert.deepEqual(presence.snapshot(), [{ processId: 7, processName: 'com.example.seven', inputActive: true, outputActive: false }]);
assert.equal(presence.getPermissionStatus('accessibility'), 'not-determined');
pastebay.clear();
assert.deepEqual(pastebay.formats(), []);
macsim.reset();
assert.deepEqual(presence.snapshot(), []);
assert.equal(typeof duskgatePath(), 'string');
assert.equal(typeof subscribe, 'function');
assert.equal(typeof unsubscribe, 'function');
assert.equal(typeof new MeetingDetector(presence).start, 'function');
console.log('require: every entry point works');
