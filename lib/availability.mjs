// Why an answer may be empty, for `import`.
import availability from './availability.js';

export default availability;
export const { getAvailability, CAPABILITIES } = availability;
