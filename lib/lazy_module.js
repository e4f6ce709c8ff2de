'use strict';
// A module's face that loads its binary at the first call, not when the
// face is required or imported: the platform (lib/platform.js) is chosen
// then, so the order of an application's imports never decides it. The face
// has one function per method of the binary, in the binary's order and with
// its property attributes; like the binary's, they are nameless and have no
// prototype. Each calls the binary's own with the same arguments and `this`
// the binary's exports object, as a direct call would.
const { loadNative } = require('./native');
const { checkRequest } = require('./platform');

function forwarder(method, binary) {
  return (...args) => Reflect.apply(binary()[method], binary(), args);
}

function lazyModule(name, methods, attributes) {
  // A misspelt QUORVEL_PLATFORM is reported where the face is required, as
  // before; the platform itself is chosen by the first call.
  checkRequest();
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
  return face;
}

module.exports = { lazyModule };
