'use strict';
// The Pastebay module itself: its exports object, unchanged.
module.exports = require('./native').loadNative('Pastebay');
