// The declarations for `import`: the same as for require(), with the exports
// object as the default export.
import defaultExport from './availability.js';

export default defaultExport;
export * from './availability.js';
