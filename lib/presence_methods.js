'use strict';
// quorvel-presence's methods, in the order the binary defines them
// (src/addon.cc): the one list the JavaScript face and the tests take them
// from. lib/index.mjs's named exports, the declarations and the docs are
// checked against it (test/js/package_face.test.js, test/js/frame.test.js).
const PRESENCE_METHODS = Object.freeze([
  'isSupported',
  'snapshot',
  'start',
  'stop',
  'getPermissionStatus',
  'requestPermission',
  'getRunningApps',
  'getOwningApps',
  'getWindows',
  'getAccessibilityTree',
]);

module.exports = { PRESENCE_METHODS };
