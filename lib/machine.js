'use strict';
// Machine descriptions: the simulated machine described in a JSON file (or
// an object), loaded in one call by the command-line tool, the demo and
// anyone's tests. The format: examples/machines/README.md.
const fs = require('node:fs');
// Descriptions describe the simulated Mac: loading them chooses it.
require('./platform').chooseSimulatedMac('quorvel-presence/machine');
const { setTimeout: delay } = require('node:timers/promises');
const { MachineDescriptionError } = require('./machine/checks');
const { validateMachine, validateChange } = require('./machine/validate');
const { applyMachine, applyStep } = require('./machine/apply');

// The description in a file, checked; errors name the file and the field.
function readMachineFile(file) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (error) {
    throw new MachineDescriptionError(null, `cannot read the file (${error.code || error.message})`, file);
  }
  let value;
  try {
    value = JSON.parse(text);
  } catch (error) {
    throw new MachineDescriptionError(null, `not valid JSON (${error.message})`, file);
  }
  try {
    return validateMachine(value);
  } catch (error) {
    if (error instanceof MachineDescriptionError) throw new MachineDescriptionError(error.path, error.problem, file);
    throw error;
  }
}

// A machine description loaded onto the simulated machine.
class Machine {
  #macsim;
  #state;

  constructor(macsim, description) {
    this.#macsim = macsim;
    this.description = description;
    this.#state = applyMachine(macsim, description);
  }

  // The audio object id of a process, for the scripting API's finer calls
  // (injectFailure, notify ...); undefined when there is no such process.
  processObject(pid) {
    return this.#state.processes.get(pid);
  }

  // Applies a change written like a timeline step, at once.
  change(change) {
    const step = validateChange(change, {
      processes: this.#state.processes.keys(),
      applications: this.#state.applications,
    });
    applyStep(this.#macsim, this.#state, step);
  }

  // Plays the description's timeline: for each step, `beforeStep(step, index)`
  // is awaited, then the step's delay, then the step is applied and
  // `onStep(step, index)` called. `signal` stops the playing.
  async play({ beforeStep, onStep, signal } = {}) {
    const { timeline } = this.description;
    for (let index = 0; index < timeline.length; index += 1) {
      const step = timeline[index];
      signal?.throwIfAborted();
      if (beforeStep) await beforeStep(step, index);
      if (step.afterMs > 0) await delay(step.afterMs, undefined, { signal });
      signal?.throwIfAborted();
      applyStep(this.#macsim, this.#state, step);
      if (onStep) onStep(step, index);
    }
  }
}

// Resets the simulated machine and describes it from a file name or an
// object. `options.macsim` is the scripting API to use (the package's own
// by default).
function loadMachine(fileOrObject, options = {}) {
  const description = typeof fileOrObject === 'string' ? readMachineFile(fileOrObject) : validateMachine(fileOrObject);
  const macsim = options.macsim ?? require('./macsim');
  return new Machine(macsim, description);
}

module.exports = { loadMachine, readMachineFile, validateMachine, MachineDescriptionError };
