'use strict';
// Pastebay on the X clipboard with a large payload, in a private X server:
// our write (taking the selection), our read of it back through the server
// (INCR chunks served by the owner thread), and xclip's read of it, against
// one plain memory copy of the same bytes; xclip's write of the same bytes
// (its process started and the bytes piped in) beside ours.
// The machine may be busy: the ratios to xclip, measured in the same rounds,
// are the figures to compare across runs.
//   node bench/linux_clipboard.js [MiB ...]   (default: 64)
const { spawnSync } = require('node:child_process');
const { startSession, stopSession } = require('../test/js/helpers/desktop_session');
const { median, timeMs } = require('./lib/measure');

const ROUNDS = 5;

function waitUntil(condition, what, limitMs = 20000) {
  const pause = new Int32Array(new SharedArrayBuffer(4));
  const end = Date.now() + limitMs;
  while (!condition()) {
    if (Date.now() > end) throw new Error(`waited ${limitMs} ms for ${what}`);
    Atomics.wait(pause, 0, 0, 5);
  }
}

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
      const xclipWrites = [];
      for (let round = 0; round < ROUNDS; round += 1) {
        baselines.push(timeMs(() => Buffer.from(payload)).ms);
        if (hasXclip) {
          // xclip returns once it has read the bytes and left a process of
          // its own to take the clipboard and serve them; our write takes
          // the clipboard back once that process has it.
          const before = pastebay.changeCounter();
          const other = timeMs(() =>
            spawnSync('xclip', ['-selection', 'clipboard', '-t', 'bench/large', '-i'], {
              input: payload,
              stdio: ['pipe', 'ignore', 'ignore'],
            }),
          );
          if (other.result.status !== 0) throw new Error("xclip's write failed");
          xclipWrites.push(other.ms);
          waitUntil(() => pastebay.changeCounter() > before, "xclip's process to take the clipboard");
        }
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
        // Below 1: our in-process read or write is faster than xclip's, a process of its own.
        const readRatio = median(reads) / median(xclipReads);
        const writeRatio = median(writes) / median(xclipWrites);
        line.push(`xclip's read ${median(xclipReads).toFixed(1)} ms (ours ${readRatio.toFixed(2)}x its time)`);
        line.push(`xclip's write ${median(xclipWrites).toFixed(1)} ms (ours ${writeRatio.toFixed(2)}x its time)`);
      }
      console.log(line.join('  '));
    }
  } finally {
    stopSession(session.QUORVEL_DESKTOP_SESSION);
  }
}

main();
