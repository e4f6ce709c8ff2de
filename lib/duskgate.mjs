// duskgate's path and lockScreen for `import`.
import duskgate from './duskgate.js';

export default duskgate;
export const { duskgatePath, lockScreen } = duskgate;
