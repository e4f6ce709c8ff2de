'use strict';
// Finds and loads a compiled module. The places, in order:
//   1. QUORVEL_NATIVE_DIR, when set (the sanitizer builds use it);
//   2. an installed package: prebuilds/<platform>-<arch>/, then the local
//      build (build/Release, build/Debug) made when no prebuilt binary fitted;
//   2'. a development checkout (a .git beside package.json): the local build
//      first, so that a stale prebuilds/ never shadows what was just built.
// Inside an Electron asar archive every place is looked up in its
// .asar.unpacked twin, since binaries cannot be loaded or run from the archive.
// In each place the chosen platform's binaries (lib/platform.js) are looked
// up: the real machine's at its top, the simulated Mac's in its macsim/.
const path = require('node:path');
const fs = require('node:fs');
const { currentPlatform, platformSubdirectory } = require('./platform');

const root = path.join(__dirname, '..');

function prebuildDir() {
  return path.join(root, 'prebuilds', `${process.platform}-${process.arch}`);
}

function isCheckout() {
  return fs.existsSync(path.join(root, '.git'));
}

function outsideAsar(dir) {
  return dir.replace(/\.asar([\\/])/g, '.asar.unpacked$1').replace(/\.asar$/, '.asar.unpacked');
}

function candidateDirs() {
  const dirs = [];
  if (process.env.QUORVEL_NATIVE_DIR) dirs.push(path.resolve(process.env.QUORVEL_NATIVE_DIR));
  const local = [path.join(root, 'build', 'Release'), path.join(root, 'build', 'Debug')];
  if (isCheckout()) dirs.push(...local, prebuildDir());
  else dirs.push(prebuildDir(), ...local);
  const subdirectory = platformSubdirectory(currentPlatform());
  return dirs.map((dir) => path.join(outsideAsar(dir), subdirectory));
}

function binaryPath(fileName) {
  const tried = candidateDirs().map((dir) => path.join(dir, fileName));
  const found = tried.find((file) => fs.existsSync(file));
  if (!found) {
    const error = new Error(
      `Cannot find ${fileName}; tried:\n  ${tried.join('\n  ')}\nRun "npm install" (or "npm run compile") to build it.`,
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

module.exports = { binaryPath, loadNative, prebuildDir };
