'use strict';
// duskgate, the program that locks the screen at once (no arguments, no
// output; its exit status is the lock call's result): where it is, to run it.
const { binaryPath } = require('./native');

function duskgatePath() {
  return binaryPath('duskgate');
}

module.exports = { duskgatePath };
