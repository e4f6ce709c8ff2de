'use strict';
// Why an answer may be empty, on the simulated Mac: each capability's state
// follows what the machine offers, in one shape.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadMachine } = require('../../lib/machine.js');
const { getAvailability, CAPABILITIES } = require('../../lib/availability.js');

const OK = { available: true, code: null, reason: null };
const NOT_TRUSTED = {
  available: false,
  code: 'not-trusted',
  reason: 'this process is not trusted for accessibility: the user allows it in System Settings, Privacy & Security, Accessibility',
};

test('each capability says whether it answers here, and why not', async () => {
  const cases = [
    { name: 'a trusted machine', machine: { accessibility: { trusted: true } }, expected: {} },
    { name: 'not trusted', machine: { accessibility: { trusted: false } }, expected: { windows: NOT_TRUSTED, trees: NOT_TRUSTED } },
    {
      name: 'no audio process list',
      machine: { processListSupported: false, accessibility: { trusted: true } },
      expected: {
        audioActivity: {
          available: false,
          code: 'no-process-list',
          reason: 'this macOS has no audio process list (macOS 14.2 and later have one)',
        },
      },
    },
  ];
  for (const { name, machine, expected } of cases) {
    loadMachine(machine);
    const states = await getAvailability();
    assert.deepEqual(Object.keys(states), CAPABILITIES, name);
    for (const capability of CAPABILITIES) {
      assert.deepEqual(states[capability], expected[capability] ?? OK, `${name}: ${capability}`);
    }
  }
});
