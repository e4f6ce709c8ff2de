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

// Far more than any description needs; larger files are refused unread.
const MAX_FILE_BYTES = 16 * 1024 * 1024;

// The text of a machine file: a regular file only (a FIFO or a device could
// block or never end), at most MAX_FILE_BYTES, a UTF-8 byte order mark
// dropped. A FIFO is opened without waiting for a writer, then refused.
function readDescriptionText(file) {
  const fd = fs.openSync(file, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
  try {
    const stats = fs.fstatSync(fd);
    if (!stats.isFile()) throw new Error('not a regular file');
    if (stats.size > MAX_FILE_BYTES) throw new Error('larger than 16 MiB');
    // Read one byte past the limit: the file may have grown since.
    const buffer = Buffer.alloc(Math.min(stats.size, MAX_FILE_BYTES) + 1);
    let length = 0;
    for (let n; length < buffer.length && (n = fs.readSync(fd, buffer, length, buffer.length - length, null)) > 0;) {
      length += n;
    }
    if (length > MAX_FILE_BYTES) throw new Error('larger than 16 MiB');
    const text = buffer.toString('utf8', 0, length);
    return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  } finally {
    fs.closeSync(fd);
  }
}

// The description in a file, checked; errors name the file and the field.
function readMachineFile(file) {
  let text;
  try {
    text = readDescriptionText(file);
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

// The example machine the package ships: a desktop with a conferencing
// application, a browser and an editor, and a meeting 1.5 s into its timeline.
const EXAMPLE_MACHINE = require('node:path').join(__dirname, '..', 'examples', 'machines', 'meeting.json');

module.exports = { loadMachine, readMachineFile, validateMachine, MachineDescriptionError, EXAMPLE_MACHINE };
