'use strict';
// The simulated machine's scripting API (tests, the demo, your own tests).
module.exports = require('./native').loadNative('macsim');
