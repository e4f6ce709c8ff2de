'use strict';
// `npm run test:native`: the native tests of this checkout's build, with
// ctest. A build configured without them (GoogleTest was not found when npm
// install ran) fails here, saying why and how to build them.
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const build = path.join(__dirname, '..', 'build');

if (!fs.existsSync(path.join(build, 'test', 'native'))) {
  process.stderr.write(
    'quorvel-presence: the native tests were not built: GoogleTest (libgtest-dev) was not found when the build was ' +
      'configured. Install it, then run "npm run compile" and "npm test" again.\n',
  );
  process.exitCode = 1;
} else {
  const result = spawnSync('ctest', ['--test-dir', build, '--output-on-failure', ...process.argv.slice(2)], { stdio: 'inherit' });
  if (result.error) throw result.error;
  process.exitCode = result.status ?? 1;
}
