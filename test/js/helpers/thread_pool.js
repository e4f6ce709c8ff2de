'use strict';
// Holds every thread of the host's worker pool (libuv's, which runs the
// modules' reads) until the test lets go, so that a read asked for meanwhile
// waits for a thread for as long as the test chooses. Each thread is kept in
// open(2) on a named pipe that nothing writes to; work queued afterwards
// waits behind them, in order.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

// libuv's own default, unless the process was started with another size.
const poolThreads = () => Number(process.env.UV_THREADPOOL_SIZE) || 4;

function holdThreadPool(threads = poolThreads()) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-pool-'));
  const pipes = [];
  const held = [];
  for (let i = 0; i < threads; i += 1) {
    const pipe = path.join(dir, `thread${i}`);
    const made = spawnSync('mkfifo', [pipe]);
    if (made.status !== 0) throw new Error(`mkfifo ${pipe}: ${made.stderr}`);
    pipes.push(pipe);
    held.push(new Promise((resolve, reject) => {
      fs.open(pipe, 'r', (error, fd) => (error ? reject(error) : resolve(fd)));
    }));
  }
  return {
    // Lets every thread go; resolves once they are free.
    async release() {
      // Opened for reading and writing, a pipe never waits, and has a writer:
      // each thread's open returns.
      const writers = pipes.map((pipe) => fs.openSync(pipe, fs.constants.O_RDWR | fs.constants.O_NONBLOCK));
      const readers = await Promise.all(held);
      for (const fd of [...writers, ...readers]) fs.closeSync(fd);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

module.exports = { holdThreadPool, poolThreads };
