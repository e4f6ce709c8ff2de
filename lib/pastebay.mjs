// Pastebay for `import`: its exports object as the default export, and each
// function as a named export.
import pastebay from './pastebay.js';

export default pastebay;
export const { write, formats, clear, read, changeCounter } = pastebay;
