'use strict';
// A module's face that loads its binary at the first call, not when the
// face is required or imported: the platform (lib/platform.js) is chosen
// then, so the order of an application's imports never decides it. The face
// has one function per method of the binary, in the binary's order and with
// its property attributes; each calls the binary's own with the same
// arguments and `this` the binary's exports object, as a direct call would.
const { loadNative } = require('./native');
const { checkRequest } = require('./platform');

function lazyModule(name, methods, attributes) {
  // A misspelt QUORVEL_PLATFORM is reported where the face is required, as
  // before; the platform itself is chosen by the first call.
  checkRequest();
  let loaded = null;
  const binary = () => {
    if (loaded === null) loaded = loadNative(name);
    return loaded;
  };
  const face = {};
  for (const method of methods) {
    // A method-shaped function (no prototype, not a constructor) that keeps
    // the binary's name for stack traces and inspection.
    const forward = {
      [method](...args) {
        return Reflect.apply(binary()[method], loaded, args);
      },
    }[method];
    Object.defineProperty(face, method, { value: forward, ...attributes });
  }
  return face;
}

module.exports = { lazyModule };
