'use strict';
// The quorvel-presence module itself: its exports object, unchanged.
module.exports = require('./native').loadNative('quorvel-presence');
