'use strict';
// duskgate, the program that locks the screen at once (no arguments, no
// output; its exit status is the lock call's result): where it is, to run it,
// and lockScreen(), which runs it and says what happened.
const { binaryPath } = require('./native');
const { runDuskgate } = require('./duskgate_run');

function duskgatePath() {
  return binaryPath('duskgate');
}

// Runs duskgate; resolves once the screen is locked, or rejects with an
// Error naming each service tried and what it answered (`attempts`, one
// line each, and `status`, duskgate's exit status).
async function lockScreen() {
  const { status, signal, attempts, said } = await runDuskgate(duskgatePath(), process.env);
  if (status === 0) return;
  const how = signal === null ? `duskgate exited with status ${status}` : `duskgate ended by ${signal}`;
  const tried = attempts.length > 0 ? attempts.join('; ') : said.trim() || 'nothing to lock with was found';
  const error = new Error(`the screen was not locked (${how}): ${tried}`);
  error.code = 'QUORVEL_LOCK_FAILED';
  error.status = status;
  error.attempts = attempts;
  throw error;
}

module.exports = { duskgatePath, lockScreen };
