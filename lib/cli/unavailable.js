'use strict';
// When a command's answer is empty or null, why: the capability's state from
// quorvel-presence/availability, as the error the tool ends with, so that an
// empty list is never shown for a service that cannot be reached.
const { EXIT, CliError } = require('./failures');

// Codes that mean this process lacks access it could be given.
const ACCESS_CODES = new Set(['not-trusted', 'accessibility-off', 'no-accessibility-bus']);

// The error to end with when `capability` cannot answer here, or null when
// it can (the empty answer is then the machine's real state). `what` names
// the answer ("running applications").
async function unavailableError(context, capability, what) {
  const state = (await context.availability())[capability];
  if (state.available) return null;
  const exitCode = ACCESS_CODES.has(state.code) ? EXIT.NOT_PERMITTED : EXIT.NOT_SUPPORTED;
  return new CliError(exitCode, `${what} cannot be read here: ${state.reason} (${state.code})`);
}

module.exports = { unavailableError };
