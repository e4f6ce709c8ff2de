'use strict';
// How long the JavaScript thread spends on activity lists: a snapshot of many
// processes (platform read plus conversion), and a burst of changes folded
// into stream deliveries. Run: node bench/activity.js [processes] [rounds]
const macsim = require('../lib/macsim.js');
const presence = require('../lib/index.js');

const processes = Number(process.argv[2] || 200);
const rounds = Number(process.argv[3] || 2000);

macsim.useManualClock();
const ids = [];
for (let pid = 1; pid <= processes; pid += 1) {
  ids.push(macsim.addProcess({ pid, bundleId: `com.example.app${pid}`, input: pid % 3 === 0, output: true }));
}

let start = process.hrtime.bigint();
for (let i = 0; i < rounds; i += 1) presence.snapshot();
let elapsed = Number(process.hrtime.bigint() - start) / 1e6;
console.log(`snapshot of ${processes} processes: ${(elapsed / rounds).toFixed(3)} ms each (${rounds} rounds)`);

let deliveries = 0;
presence.start(() => {
  deliveries += 1;
});
start = process.hrtime.bigint();
for (let i = 0; i < rounds; i += 1) {
  macsim.setProcessInput(ids[i % ids.length], i % 2 === 0);
  macsim.advance(25);
}
setImmediate(() => {
  elapsed = Number(process.hrtime.bigint() - start) / 1e6;
  presence.stop();
  console.log(`${rounds} refreshes in a burst: ${deliveries} listener call(s), ${elapsed.toFixed(1)} ms in all`);
});
