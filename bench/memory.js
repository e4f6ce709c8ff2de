'use strict';
// Native memory after long runs: the C heap's bytes in use (mallinfo2, read
// through macsim's scripting addon) and the live platform objects, before and
// after each run, once the host has collected its garbage. Not RSS, which the
// host's own heap sizing moves. macsim's request and timer logs are cleared
// before the second reading: they are the simulator's, not the modules'.
// Run with node --expose-gc.
// The scripting API first: it chooses the simulated Mac for this process.
const macsim = require('../lib/macsim.js');
const presence = require('../lib/index.js');

async function settled() {
  for (let i = 0; i < 3; i += 1) {
    await new Promise((resolve) => setImmediate(resolve));
    global.gc();
  }
  macsim.clearTimerArmings();
  macsim.clearAccessibilityRequests();
  return { heap: macsim.heapBytesInUse(), objects: macsim.liveObjectCount() };
}

// A first run of `warmUp` lets what the host, the allocator and the worker
// threads keep for reuse grow; a leak shows as growth over the measured run.
async function measure(name, count, run, warmUp = count) {
  await run(warmUp);
  const before = await settled();
  const started = performance.now();
  await run(count);
  const seconds = (performance.now() - started) / 1000;
  const after = await settled();
  const growth = after.heap - before.heap;
  console.log(
    `  ${name.padEnd(34)} heap ${(before.heap / 1048576).toFixed(2)} → ${(after.heap / 1048576).toFixed(2)} MiB` +
      ` (${growth >= 0 ? '+' : ''}${growth.toLocaleString('en-US')} bytes, ${(growth / count).toFixed(2)} per run)` +
      `   platform objects ${before.objects} → ${after.objects}   ${seconds.toFixed(1)} s`,
  );
}

async function main() {
  if (!global.gc) throw new Error('run with node --expose-gc');
  console.log('Native memory after long runs (C heap bytes in use; live platform objects)');
  macsim.reset();
  for (let pid = 1; pid <= 3; pid += 1) macsim.addProcess({ pid, bundleId: `com.example.app${pid}`, input: pid === 1, output: true });
  await measure(
    '1,000,000 snapshots',
    1e6,
    (n) => {
      for (let i = 0; i < n; i += 1) presence.snapshot();
    },
    1e5,
  );

  await measure(
    '10,000 start/stop cycles',
    1e4,
    (n) => {
      for (let i = 0; i < n; i += 1) {
        presence.start(() => {});
        presence.stop();
      }
    },
    2e4,
  );

  macsim.setConsentPreflightAnswer('kTCCServiceAudioCapture', 2);
  macsim.setConsentRequestBehavior({ mode: 'at-once', granted: true });
  await measure('100,000 permission requests', 1e5, async (n) => {
    for (let done = 0; done < n; done += 1000) {
      const batch = [];
      for (let i = 0; i < 1000; i += 1) batch.push(presence.requestPermission('systemAudio'));
      await Promise.all(batch);
    }
  });

  macsim.setAccessibilityTrusted(true);
  macsim.setAccessibilityApplication(4242, {
    windows: [{ title: 'Meeting', position: [0, 0], size: [800, 600], children: [{ role: 'AXButton', title: 'Leave' }, { role: 'AXGroup', children: [{ role: 'AXStaticText', value: 'x' }] }] }],
  });
  await measure('10,000 tree reads', 1e4, async (n) => {
    for (let done = 0; done < n; done += 100) {
      const batch = [];
      for (let i = 0; i < 100; i += 1) batch.push(presence.getAccessibilityTree(4242, { expandWindowTitlePrefixes: ['Meeting'] }));
      await Promise.all(batch);
    }
  });
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
