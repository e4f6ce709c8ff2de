// Machine descriptions for `import`.
import machine from './machine.js';

export default machine;
export const { loadMachine, readMachineFile, validateMachine, MachineDescriptionError, EXAMPLE_MACHINE } = machine;
