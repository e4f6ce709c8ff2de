'use strict';
// xclip as another application on the private session's clipboard
// (missingProgramsReason(['xclip']) says when it is not installed).
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const { programEnvironment } = require('./desktop_session');
const { waitFor } = require('./wait_for');

// The clipboard selection, as `type`.
const xclipArgs = (type) => ['-selection', 'clipboard', '-t', type];

// Copies `data` as `type`. xclip leaves a process of its own serving the
// data (which keeps any output pipe open: none is given); that process takes
// the clipboard after xclip itself has exited. Given `pastebay`, waits until
// it lists `type`: until the copy has landed.
async function xclipCopy(type, data, { pastebay = null } = {}) {
  const result = spawnSync('xclip', [...xclipArgs(type), '-i'], {
    input: data,
    env: programEnvironment(),
    stdio: ['pipe', 'ignore', 'ignore'],
    timeout: 20000,
  });
  assert.equal(result.status, 0, `xclip -i -t ${type}`);
  if (pastebay !== null) {
    await waitFor(() => pastebay.formats().includes(type), { what: `xclip's copy of ${type}` });
  }
}

function xclipRead(type, encoding) {
  return spawnSync('xclip', [...xclipArgs(type), '-o'], {
    env: programEnvironment(),
    encoding,
    maxBuffer: 128 * 1024 * 1024,
    timeout: 30000,
  });
}

// What xclip, as another application, gets for `type`: the bytes (text with
// an `encoding`), or null when the owner does not offer it.
function xclipPaste(type = 'UTF8_STRING', { encoding = 'buffer' } = {}) {
  const result = xclipRead(type, encoding);
  return result.status === 0 ? result.stdout : null;
}

// The bytes xclip gets for `type`, which the owner must offer.
function xclipPasted(type) {
  const result = xclipRead(type, 'buffer');
  assert.equal(result.status, 0, `xclip -o -t ${type}: ${result.stderr}`);
  return result.stdout;
}

module.exports = { xclipArgs, xclipCopy, xclipPaste, xclipPasted };
