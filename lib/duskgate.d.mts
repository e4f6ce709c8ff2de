// The declarations for `import`: the same as for require(), with the exports
// object as the default export.
import defaultExport from './duskgate.js';

export default defaultExport;
export * from './duskgate.js';
