// The declarations for `import`: the same as for require(), with the exports
// object as the default export.
import defaultExport from './shared-stream.js';

export default defaultExport;
export * from './shared-stream.js';
