'use strict';
// The Linux tree tests' reads: by a road QUORVEL_ATSPI_ROAD names, and the
// options of a whole read.

// Every window to the module's caps, saying what cut it short.
const wholeRead = Object.freeze({ expandWindowTitlePrefixes: [''], maxDepth: 32, maxNodes: 5000, reportCutShort: true });

// Reads with the road QUORVEL_ATSPI_ROAD names ("element-by-element",
// "listing", "subtrees", "bulk", or the module's own choice when undefined);
// the AT-SPI thread reads it per read.
async function readBy(road, pid, options) {
  if (road === undefined) delete process.env.QUORVEL_ATSPI_ROAD;
  else process.env.QUORVEL_ATSPI_ROAD = road;
  try {
    return await require('../../../lib/index.js').getAccessibilityTree(pid, options);
  } finally {
    delete process.env.QUORVEL_ATSPI_ROAD;
  }
}

module.exports = { readBy, wholeRead };
