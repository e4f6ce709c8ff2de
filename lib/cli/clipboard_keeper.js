'use strict';
// Keeping the tool's clipboard writes on Linux. An X selection lives only as
// long as the process that owns it, and a plain session has no clipboard
// manager to take it over, so `quorvel clipboard write` hands its contents to
// a detached process of its own (this file, run as a program). That process
// takes the clipboard, checks that the X server serves the bytes back,
// answers the tool once, and then serves the contents until another
// application takes the clipboard (or the X server goes away), and exits.

const path = require('node:path');
const { spawn } = require('node:child_process');

// How long the tool waits for the keeper's answer: node's start, the
// module's load and the write's own 3 s limit, on a busy machine.
const ANSWER_LIMIT_MS = 30000;
// How often the keeper asks whether the clipboard is still its own (a round
// trip on its connection), and every how many checks it also lists the
// formats, which notices an X server that has gone away.
const CHECK_INTERVAL_MS = 250;
const LIST_EVERY_CHECKS = 20;

// The tool's side: starts the keeper with `format` and `data`; resolves with
// { changeCount, pid } once it holds them, or rejects with the reason it
// does not.
function keepOnClipboard(format, data, { env = process.env } = {}) {
  return new Promise((resolve, reject) => {
    const keeper = spawn(process.execPath, [__filename], {
      detached: true,
      stdio: ['ignore', 'ignore', 'ignore', 'ipc'],
      serialization: 'advanced',
      env,
      // Keeps no directory of the user's busy.
      cwd: path.parse(process.cwd()).root,
    });
    let settled = false;
    const settle = (error, value) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      keeper.removeAllListeners();
      if (keeper.connected) keeper.disconnect();
      if (error) {
        if (keeper.exitCode === null && keeper.signalCode === null) keeper.kill('SIGKILL');
        reject(error);
      } else {
        keeper.unref();
        resolve(value);
      }
    };
    const timer = setTimeout(
      () => settle(new Error(`the process keeping the clipboard did not answer within ${ANSWER_LIMIT_MS / 1000} s`)),
      ANSWER_LIMIT_MS,
    );
    keeper.on('error', (error) => settle(error));
    keeper.on('exit', (code, signal) =>
      settle(new Error(`the process keeping the clipboard ended (${signal ?? `status ${code}`}) before it held the contents`)),
    );
    keeper.on('message', (answer) => {
      if (answer && answer.held === true) settle(null, { changeCount: answer.changeCount, pid: keeper.pid });
      else settle(new Error(answer && typeof answer.message === 'string' ? answer.message : 'no answer'));
    });
    keeper.send({ format, data });
  });
}

// The keeper's side.
function keep() {
  process.once('message', ({ format, data }) => {
    const bytes = Buffer.from(data.buffer, data.byteOffset, data.byteLength);
    let pastebay;
    let changeCount;
    try {
      pastebay = require('../pastebay');
      pastebay.write([{ format, data: bytes }]);
      changeCount = pastebay.changeCounter();
      // What other applications get: asked of the X server, as they ask.
      if (!pastebay.read(format).equals(bytes)) throw new Error('the clipboard did not serve the bytes written');
    } catch (error) {
      process.send({ held: false, message: error && error.message ? error.message : String(error) }, () =>
        process.disconnect(),
      );
      return;
    }
    // (A tool interrupted meanwhile cannot be told; the contents stay, as
    // they would with any copy the user interrupted too late.)
    if (process.connected) process.send({ held: true, changeCount }, () => process.disconnect());
    let checks = 0;
    const timer = setInterval(() => {
      checks += 1;
      const taken = pastebay.changeCounter() !== changeCount;
      if (taken || (checks % LIST_EVERY_CHECKS === 0 && !pastebay.formats().includes(format))) clearInterval(timer);
    }, CHECK_INTERVAL_MS);
  });
  // The tool gone before it sent anything: nothing to keep.
  process.once('disconnect', () => {
    if (process.listenerCount('message') > 0) process.exit(0);
  });
}

if (require.main === module) keep();

module.exports = { keepOnClipboard };
