'use strict';
// What every JavaScript test needs: the modules, the machine that scripts
// them, and a way to wait for a condition on real threads.
const macsim = require('../../../lib/macsim.js');
const presence = require('../../../lib/index.js');
const { binaryPath } = require('../../../lib/native.js');
const { waitFor } = require('./wait_for');

module.exports = { presence, macsim, binaryPath, waitFor };
