'use strict';
// Checks of command-line values, each a usage error when wrong.
const { usageError } = require('./failures');

const DECIMAL = /^(0|[1-9][0-9]*)$/;

function processId(text, what = 'process id') {
  if (!DECIMAL.test(text) || Number(text) > 0xffffffff) {
    throw usageError(`${what} must be an integer from 0 to 4294967295, not ${JSON.stringify(text)}`);
  }
  return Number(text);
}

function count(text, option) {
  if (!DECIMAL.test(text) || !Number.isSafeInteger(Number(text))) {
    throw usageError(`--${option} must be a whole number, not ${JSON.stringify(text)}`);
  }
  return Number(text);
}

function duration(text, option, unit = 'seconds') {
  const value = Number(text);
  if (text.trim() === '' || !Number.isFinite(value) || value < 0) {
    throw usageError(`--${option} must be a number of ${unit} >= 0, not ${JSON.stringify(text)}`);
  }
  return value;
}

function positionals(list, { min, max, usage }) {
  if (list.length < min) throw usageError(`missing argument: ${usage}`);
  if (list.length > max) throw usageError(`unexpected argument ${JSON.stringify(list[max])}: ${usage}`);
  return list;
}

module.exports = { processId, count, duration, positionals };
