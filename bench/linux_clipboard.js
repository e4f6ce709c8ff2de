'use strict';
// Pastebay on the X clipboard with a large payload, in a private X server:
// our write (taking the selection), our read of it back through the server
// (INCR chunks served by the owner thread), and xclip's read of it, against
// one plain memory copy of the same bytes.
//   node bench/linux_clipboard.js [MiB ...]   (default: 64)
const { spawnSync } = require('node:child_process');
const { startSession, stopSession } = require('../test/js/helpers/desktop_session');
const { median, timeMs } = require('./lib/measure');

const ROUNDS = 5;

const hasXclip = spawnSync('sh', ['-c', 'command -v xclip'], { stdio: 'ignore' }).status === 0;

function main() {
  if (process.platform !== 'linux') return;
  let session;
  try {
    session = startSession();
  } catch (error) {
    console.log(`linux clipboard: skipped, the private desktop session did not start: ${error.message}`);
    return;
  }
  try {
    Object.assign(process.env, session);
    delete process.env.QUORVEL_PLATFORM;
    const pastebay = require('../lib/pastebay.js');
    const sizes = process.argv.slice(2).map(Number);
    for (const mib of sizes.length > 0 ? sizes : [64]) {
      const size = mib * 1024 * 1024;
      const payload = Buffer.allocUnsafe(size).fill('pastebay');
      const baselines = [];
      const writes = [];
      const reads = [];
      const xclipReads = [];
      for (let round = 0; round < ROUNDS; round += 1) {
        baselines.push(timeMs(() => Buffer.from(payload)).ms);
        writes.push(timeMs(() => pastebay.write([{ format: 'bench/large', data: payload }])).ms);
        const read = timeMs(() => pastebay.read('bench/large'));
        if (!read.result.equals(payload)) throw new Error('the read differs from the payload');
        reads.push(read.ms);
        if (hasXclip) {
          const other = timeMs(() =>
            spawnSync('xclip', ['-selection', 'clipboard', '-t', 'bench/large', '-o'], { maxBuffer: size * 2 }),
          );
          if (other.result.stdout.length !== size) throw new Error("xclip's read is short");
          xclipReads.push(other.ms);
        }
      }
      pastebay.clear();
      const baseline = median(baselines);
      const line = [
        `${String(mib).padStart(5)} MiB through X: baseline copy ${baseline.toFixed(1)} ms`,
        `write ${median(writes).toFixed(1)} ms (${(median(writes) / baseline).toFixed(1)}x)`,
        `read ${median(reads).toFixed(1)} ms (${(mib / (median(reads) / 1000)).toFixed(0)} MiB/s, ${(median(reads) / baseline).toFixed(1)}x)`,
      ];
      if (xclipReads.length > 0) {
        // Below 1: our in-process read is faster than xclip's, a process of its own.
        const ratio = median(reads) / median(xclipReads);
        line.push(`xclip's read ${median(xclipReads).toFixed(1)} ms (ours ${ratio.toFixed(2)}x its time)`);
      }
      console.log(line.join('  '));
    }
  } finally {
    stopSession(session.QUORVEL_DESKTOP_SESSION);
  }
}

main();
