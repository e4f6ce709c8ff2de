'use strict';
// Whether anybody can still read the tool's output. A writer learns that a
// pipe's reader has gone only when it writes, and `quorvel watch | head -1`
// on a quiet machine may have nothing to write for hours. On Linux a pipe's
// open read ends can be seen in /proc (each process's descriptors, with
// their access mode in fdinfo): once none is left, the output has closed.
// Elsewhere, and where the reader cannot be seen (another user's process, a
// named pipe, a socket), the tool learns it at its next write, as before.
const fs = require('node:fs');

const CHECK_INTERVAL_MS = 200;
const O_ACCMODE = 0o3;
const O_WRONLY = 0o1;

function readLink(file) {
  try {
    return fs.readlinkSync(file);
  } catch {
    return null;
  }
}

// Whether process `pid` holds a descriptor of `pipe` open for reading.
function readsPipe(pid, pipe) {
  let descriptors;
  try {
    descriptors = fs.readdirSync(`/proc/${pid}/fd`);
  } catch {
    return false;
  }
  for (const fd of descriptors) {
    if (readLink(`/proc/${pid}/fd/${fd}`) !== pipe) continue;
    try {
      const flags = /^flags:\s*([0-7]+)$/m.exec(fs.readFileSync(`/proc/${pid}/fdinfo/${fd}`, 'utf8'));
      if (flags && (parseInt(flags[1], 8) & O_ACCMODE) !== O_WRONLY) return true;
    } catch {
      // Closed meanwhile.
    }
  }
  return false;
}

// Every visible process that holds a read end of `pipe`.
function readersOf(pipe) {
  let entries;
  try {
    entries = fs.readdirSync('/proc');
  } catch {
    return [];
  }
  return entries.filter((name) => /^[0-9]+$/.test(name) && readsPipe(name, pipe));
}

// Calls `onClosed` once, when the pipe on descriptor `fd` has no reader
// left; returns a function that stops looking. Does nothing where it cannot
// tell (see above). The check never keeps the process alive by itself.
function whenOutputCloses(fd, onClosed, { intervalMs = CHECK_INTERVAL_MS } = {}) {
  if (process.platform !== 'linux') return () => {};
  const pipe = readLink(`/proc/self/fd/${fd}`);
  if (pipe === null || !/^pipe:\[[0-9]+\]$/.test(pipe)) return () => {};
  let holders = readersOf(pipe);
  if (holders.length === 0) return () => {};
  const timer = setInterval(() => {
    // The known holders first: a full look through /proc only when they
    // have all let go (a shell hands the read end to its child and closes it).
    holders = holders.filter((pid) => readsPipe(pid, pipe));
    if (holders.length === 0) holders = readersOf(pipe);
    if (holders.length > 0) return;
    clearInterval(timer);
    onClosed();
  }, intervalMs);
  timer.unref();
  return () => clearInterval(timer);
}

module.exports = { whenOutputCloses };
