'use strict';
// Field checks for machine descriptions. Each takes the value and its path in
// the description ("processes[2].pid") and returns the checked value or
// throws a MachineDescriptionError that names the path.
const { printable } = require('../printable');

class MachineDescriptionError extends Error {
  constructor(path, problem, file) {
    // The file alone names the place of a problem with the file as a whole.
    const where = [file, path || (file ? '' : 'machine description')].filter(Boolean).join(': ');
    // The path, the file name and parts of the problem (a JSON parser's
    // quote of the file) are outside text: escaped in the message, as they
    // are in the fields below.
    super(printable(`${where}: ${problem}`));
    this.name = 'MachineDescriptionError';
    this.code = 'QUORVEL_BAD_MACHINE';
    this.path = path || null;
    this.problem = problem;
    if (file) this.file = file;
  }
}

function fail(path, problem) {
  throw new MachineDescriptionError(path, problem);
}

function join(path, key) {
  return path ? `${path}.${key}` : key;
}

function at(path, index) {
  return `${path}[${index}]`;
}

function isPlainObject(value) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

// An object with only the given keys; returns it for chaining.
function object(value, path, keys) {
  if (!isPlainObject(value)) fail(path, 'expected an object');
  for (const key of Object.keys(value)) {
    if (!keys.includes(key)) fail(join(path, key), `unknown field (expected one of: ${keys.join(', ')})`);
  }
  return value;
}

function array(value, path) {
  if (!Array.isArray(value)) fail(path, 'expected an array');
  return value;
}

function optional(value, fallback, check) {
  return value === undefined ? fallback : check();
}

function boolean(value, path) {
  if (typeof value !== 'boolean') fail(path, 'expected true or false');
  return value;
}

function string(value, path) {
  if (typeof value !== 'string') fail(path, 'expected a string');
  return value;
}

function nonEmptyString(value, path) {
  if (typeof value !== 'string' || value.length === 0) fail(path, 'expected a non-empty string');
  return value;
}

function uint32(value, path) {
  if (!Number.isInteger(value) || value < 0 || value > 0xffffffff) fail(path, 'expected an unsigned 32-bit integer');
  return value;
}

function finiteNumber(value, path) {
  if (typeof value !== 'number' || !Number.isFinite(value)) fail(path, 'expected a finite number');
  return value;
}

function nonNegativeNumber(value, path) {
  if (typeof value !== 'number' || !Number.isFinite(value) || value < 0) fail(path, 'expected a finite number >= 0');
  return value;
}

function safeInteger(value, path) {
  if (!Number.isSafeInteger(value)) fail(path, 'expected an integer');
  return value;
}

function oneOf(value, path, choices) {
  if (!choices.includes(value)) fail(path, `expected one of: ${choices.map((c) => JSON.stringify(c)).join(', ')}`);
  return value;
}

function pair(value, path) {
  if (!Array.isArray(value) || value.length !== 2 || !value.every((n) => typeof n === 'number' && Number.isFinite(n))) {
    fail(path, 'expected an array of two finite numbers');
  }
  return [value[0], value[1]];
}

module.exports = {
  MachineDescriptionError,
  fail,
  join,
  at,
  object,
  array,
  optional,
  boolean,
  string,
  nonEmptyString,
  uint32,
  finiteNumber,
  nonNegativeNumber,
  safeInteger,
  oneOf,
  pair,
};
