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
// On a machine that lacks a desktop library the real Linux modules link (a
// slim container, a CI runner), their builds without any, in unavailable/
// beside them, are loaded instead: they answer "not supported", and a
// warning names the missing library.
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

// The shared library a failed load names as not found, or null when the
// load failed for another reason.
function missingLibrary(error) {
  const match = /([^\s:/]+\.so(?:\.[0-9.]+)?): cannot open shared object file/.exec(String(error?.message));
  return match === null ? null : match[1];
}

// The library each module was loaded without (its twin in unavailable/ was
// loaded instead), by module name.
const loadedWithout = new Map();

function missingLibraryOf(name) {
  return loadedWithout.get(name) ?? null;
}

function loadNative(name) {
  const file = binaryPath(`${name}.node`);
  try {
    return require(file);
  } catch (error) {
    const library = missingLibrary(error);
    const fallback = path.join(path.dirname(file), 'unavailable', `${name}.node`);
    if (library === null || !fs.existsSync(fallback)) throw error;
    process.emitWarning(
      `${library} is not installed, so ${name} answers as on a machine without a desktop (not supported); ` +
        'install the desktop libraries for its real answers',
      { code: 'QUORVEL_LIBRARY_MISSING', detail: error.message },
    );
    const loaded = require(fallback);
    loadedWithout.set(name, library);
    return loaded;
  }
}

module.exports = { binaryPath, loadNative, missingLibrary, missingLibraryOf, prebuildDir };
