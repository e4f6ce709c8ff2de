'use strict';
// The modules on a Mac without process objects (before macOS 14.2), which no
// runner offers: on the simulated machine, with the process-object list
// taken away. Audio activity is not supported, the snapshot is empty and
// system-audio consent is "unknown", since the system has no such consent.
// Prints what it saw as JSON; exits non-zero on the first wrong answer.
const assert = require('node:assert/strict');
// The scripting API first: it chooses the simulated Mac for this process.
const macsim = require('../../lib/macsim.js');
const presence = require('../..');

async function main() {
  macsim.reset();
  macsim.setProcessObjectListSupported(false);
  macsim.setConsentPreflightAnswer('kTCCServiceAudioCapture', 0);
  const seen = {
    supported: presence.isSupported(),
    snapshot: presence.snapshot(),
    status: presence.getPermissionStatus('systemAudio'),
    request: await presence.requestPermission('systemAudio'),
  };
  assert.deepEqual(seen, { supported: false, snapshot: [], status: 'unknown', request: 'unknown' });
  console.log(JSON.stringify(seen));
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
