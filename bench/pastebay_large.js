'use strict';
// Pastebay with large payloads: time to write and read back, throughput, and
// the bytes the platform copied per write (should equal the payload). A plain
// Buffer copy of the same size is the baseline: one copy each way should cost
// about one baseline each.
//   node bench/pastebay_large.js [MiB ...]   (default: 64 256 512)
const macsim = require('../lib/macsim.js');
const pastebay = require('../lib/pastebay.js');
const { median, timeMs } = require('./lib/measure');

const ROUNDS = 3;

const sizes = process.argv.slice(2).map(Number);
console.log('Pastebay write and read against Buffer.from of the same bytes (medians)');
for (const mib of sizes.length > 0 ? sizes : [64, 256, 512]) {
  const size = mib * 1024 * 1024;
  const payload = Buffer.allocUnsafe(size).fill('pastebay');
  const writes = [];
  const reads = [];
  const baselines = [];
  let copiedPerWrite = 0;
  for (let round = 0; round < ROUNDS; round += 1) {
    macsim.reset();
    baselines.push(timeMs(() => Buffer.from(payload)).ms);
    writes.push(timeMs(() => pastebay.write([{ format: 'bench.large', data: payload }])).ms);
    copiedPerWrite = macsim.bytesCopiedIntoData();
    const read = timeMs(() => pastebay.read('bench.large'));
    reads.push(read.ms);
    if (read.result.length !== size) throw new Error('short read');
  }
  pastebay.clear();
  const write = median(writes);
  const read = median(reads);
  const baseline = median(baselines);
  console.log(
    `  ${String(mib).padStart(5)} MiB  Buffer.from ${baseline.toFixed(1).padStart(8)} ms` +
      `  write ${write.toFixed(1).padStart(8)} ms = ${(write / baseline).toFixed(2)}× (${(mib / (write / 1000)).toFixed(0)} MiB/s)` +
      `  read ${read.toFixed(1).padStart(8)} ms = ${(read / baseline).toFixed(2)}× (${(mib / (read / 1000)).toFixed(0)} MiB/s)` +
      `  copied per write: ${(copiedPerWrite / size).toFixed(2)} x payload`,
  );
}
