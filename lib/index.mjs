// quorvel-presence for `import`: the module's exports object (the one that
// require() gives) as the default export, and each method as a named export.
import presence from './index.js';

export default presence;
export const {
  isSupported,
  snapshot,
  start,
  stop,
  getPermissionStatus,
  requestPermission,
  getRunningApps,
  getOwningApps,
  getWindows,
  getAccessibilityTree,
} = presence;
