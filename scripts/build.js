'use strict';
// Builds the modules, duskgate and macsim from source into build/Release with
// cmake-js; needs cmake and a C++ compiler. The native tests are configured
// only in a development checkout: an application installing the package never
// builds them and never needs GoogleTest.
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..');

// A checkout being developed, as opposed to the package installed as a
// dependency (from a tarball, the registry, or a git URL: npm prepares a git
// dependency in a clone of its own, marking that run with _PACOTE_NO_PREPARE_).
function isDevelopmentCheckout() {
  return (
    fs.existsSync(path.join(root, '.git')) &&
    fs.existsSync(path.join(root, 'test', 'native', 'CMakeLists.txt')) &&
    !process.env._PACOTE_NO_PREPARE_
  );
}

function build() {
  const cmake = spawnSync('cmake', ['--version'], { stdio: 'ignore' });
  if (cmake.error) {
    process.stderr.write(
      'quorvel-presence: building from source needs cmake and a C++ compiler, and cmake was not found on PATH.\n' +
        `There is no prebuilt binary for ${process.platform}-${process.arch} in this package.\n`,
    );
    return 1;
  }
  const tests = isDevelopmentCheckout() ? 'ON' : 'OFF';
  const cmakeJs = require.resolve('cmake-js/bin/cmake-js');
  const result = spawnSync(process.execPath, [cmakeJs, 'compile', `--CDQP_BUILD_TESTS=${tests}`], {
    cwd: root,
    stdio: 'inherit',
  });
  if (result.error) throw result.error;
  return result.status ?? 1;
}

if (require.main === module) process.exitCode = build();

module.exports = { build, isDevelopmentCheckout };
