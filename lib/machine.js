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
  #next = 0; // the index of the next timeline step
  #now = 0; // the moment shown, in ms from the timeline's start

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

  // The moment of the timeline the machine shows, in ms from its start.
  get now() {
    return this.#now;
  }

  // Applies, at once, every timeline step due by `ms` (each step is due its
  // afterMs after the one before); the machine then shows that moment, and
  // play() goes on from there. A moment already passed changes nothing.
  advanceTo(ms) {
    if (typeof ms !== 'number' || !Number.isFinite(ms) || ms < 0) {
      throw new RangeError(`a moment of the timeline must be a number of milliseconds >= 0, not ${ms}`);
    }
    const { timeline } = this.description;
    while (this.#next < timeline.length && this.#due(this.#next) <= ms) this.#apply(this.#next);
    this.#now = Math.max(this.#now, ms);
  }

  // Plays the rest of the description's timeline from the moment the machine
  // shows: for each step, `beforeStep(step, index)` is awaited, then what is
  // left of the step's delay, then the step is applied and `onStep(step,
  // index)` called. `signal` stops the playing.
  async play({ beforeStep, onStep, signal } = {}) {
    const { timeline } = this.description;
    while (this.#next < timeline.length) {
      const index = this.#next;
      const step = timeline[index];
      signal?.throwIfAborted();
      if (beforeStep) await beforeStep(step, index);
      const wait = this.#due(index) - this.#now;
      if (wait > 0) await delay(wait, undefined, { signal });
      signal?.throwIfAborted();
      this.#apply(index);
      if (onStep) onStep(step, index);
    }
  }

  // When step `index` is due, in ms from the timeline's start.
  #due(index) {
    let due = 0;
    for (let i = 0; i <= index; i += 1) due += this.description.timeline[i].afterMs;
    return due;
  }

  #apply(index) {
    applyStep(this.#macsim, this.#state, this.description.timeline[index]);
    this.#now = Math.max(this.#now, this.#due(index));
    this.#next = index + 1;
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
