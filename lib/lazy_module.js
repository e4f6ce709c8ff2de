'use strict';
// A module's face that loads its binary at the first call, not when the
// face is required or imported, unless the platform (lib/platform.js) is
// decided already: the platform is chosen by that first call, so the order
// of an application's imports never decides it. The face
// has one function per method of the binary, in the binary's order and with
// its property attributes; like the binary's, they are nameless and have no
// prototype. Each calls the binary's own with the same arguments and `this`
// the binary's exports object, as a direct call would.
const { loadNative } = require('./native');
const { isDecided } = require('./platform');

function forwarder(method, binary) {
  return (...args) => Reflect.apply(binary()[method], binary(), args);
}

function lazyModule(name, methods, attributes) {
  // The binary keeps the global Promise it finds when it loads, so that a
  // later replacement never changes the promises it makes: it is given the
  // one of the time the face was required, as when it loaded then.
  const promiseAtRequire = globalThis.Promise;
  let loaded = null;
  const binary = () => {
    if (loaded === null) {
      const current = globalThis.Promise;
      globalThis.Promise = promiseAtRequire;
      try {
        loaded = loadNative(name);
      } finally {
        globalThis.Promise = current;
      }
    }
    return loaded;
  };
  const face = {};
  for (const method of methods) {
    Object.defineProperty(face, method, { value: forwarder(method, binary), ...attributes });
  }
  // With nothing left to choose, the binary loads now, as any module does
  // when required: its errors come at once, and its first call runs no
  // loader JavaScript in whatever state the application has left the
  // globals. A misspelt QUORVEL_PLATFORM throws here too.
  if (isDecided()) binary();
  return face;
}

module.exports = { lazyModule };
