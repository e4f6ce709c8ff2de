'use strict';
// The simulated machine's scripting API (tests, the demo, your own tests).
// Loading it chooses the simulated Mac for this process.
require('./platform').chooseSimulatedMac('quorvel-presence/macsim');
module.exports = require('./native').loadNative('macsim');
