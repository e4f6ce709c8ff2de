'use strict';
// Running a test's body with some environment variables changed.

// Runs `body` with the variables of `changes` set (undefined removes one),
// then puts them back as they were; resolves with what `body` gives.
async function withEnvironment(changes, body) {
  const saved = {};
  for (const [name, value] of Object.entries(changes)) {
    saved[name] = process.env[name];
    if (value === undefined) delete process.env[name];
    else process.env[name] = value;
  }
  try {
    return await body();
  } finally {
    for (const [name, value] of Object.entries(saved)) {
      if (value === undefined) delete process.env[name];
      else process.env[name] = value;
    }
  }
}

module.exports = { withEnvironment };
