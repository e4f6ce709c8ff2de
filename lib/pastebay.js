'use strict';
// The Pastebay module: its functions, in the binary's order and, like the
// binary's, plain properties. The binary is loaded at the first call
// (lib/lazy_module.js).
const { lazyModule } = require('./lazy_module');

module.exports = lazyModule('Pastebay', ['write', 'formats', 'clear', 'read', 'changeCounter'], {
  enumerable: true,
  writable: true,
  configurable: true,
});
