'use strict';
// A small live view of the simulated machine: two processes use audio, and
// the module reports them.
const presence = require('../lib/index.js');
const macsim = require('../lib/macsim.js');

macsim.addProcess({ pid: 4242, bundleId: 'com.example.confero', input: true, output: true });
macsim.addProcess({ pid: 3131, bundleId: 'com.example.wavebrowser', output: true });

console.log(`audio process list supported: ${presence.isSupported()}`);
for (const activity of presence.snapshot()) {
  const uses = [activity.inputActive && 'capturing', activity.outputActive && 'playing'].filter(Boolean).join(' and ');
  console.log(`  ${activity.processId} ${activity.processName || '(no bundle id)'}: ${uses}`);
}
