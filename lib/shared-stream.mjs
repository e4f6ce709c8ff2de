// The shared activity stream for `import`.
import sharedStream from './shared-stream.js';

export default sharedStream;
export const { subscribe, unsubscribe } = sharedStream;
