// duskgate's path for `import`.
import duskgate from './duskgate.js';

export default duskgate;
export const { duskgatePath } = duskgate;
