'use strict';
// Finds and loads a compiled module of the chosen platform (lib/platform.js):
// the real machine's binaries at the top of a build, the simulated Mac's in
// its macsim/ subdirectory. QUORVEL_NATIVE_DIR points at another build (the
// sanitizer builds use it); otherwise the build of this checkout.
const path = require('node:path');
const fs = require('node:fs');
const { currentPlatform, platformSubdirectory } = require('./platform');

const root = path.join(__dirname, '..');

function candidateDirs() {
  const dirs = [];
  if (process.env.QUORVEL_NATIVE_DIR) dirs.push(path.resolve(process.env.QUORVEL_NATIVE_DIR));
  dirs.push(path.join(root, 'build', 'Release'), path.join(root, 'build', 'Debug'));
  const subdirectory = platformSubdirectory(currentPlatform());
  return dirs.map((dir) => path.join(dir, subdirectory));
}

function binaryPath(fileName) {
  const tried = candidateDirs().map((dir) => path.join(dir, fileName));
  const found = tried.find((file) => fs.existsSync(file));
  if (!found) {
    const error = new Error(
      `Cannot find ${fileName}; tried:\n  ${tried.join('\n  ')}\nRun "npm install" (or "npm run build") to build it.`,
    );
    error.code = 'QUORVEL_BINARY_MISSING';
    error.tried = tried;
    throw error;
  }
  return found;
}

function loadNative(name) {
  return require(binaryPath(`${name}.node`));
}

module.exports = { binaryPath, loadNative };
