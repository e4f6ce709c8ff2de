// The declarations for `import`: the same as for require(), with the exports
// object as the default export.
import defaultExport from './index.js';

export default defaultExport;
export * from './index.js';
