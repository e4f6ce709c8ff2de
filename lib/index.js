'use strict';
// The quorvel-presence module: its methods, in the binary's order and, like
// the binary's, non-enumerable, read-only and fixed. The binary is loaded at
// the first call (lib/lazy_module.js).
const { lazyModule } = require('./lazy_module');
const { PRESENCE_METHODS } = require('./presence_methods');

module.exports = lazyModule('quorvel-presence', PRESENCE_METHODS, { enumerable: false, writable: false, configurable: false });
