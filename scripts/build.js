'use strict';
// Builds the modules, duskgate and macsim from source into build/Release with
// cmake-js; needs cmake, a C++ compiler and the build tools the package names
// as optional peer dependencies (cmake-js, node-addon-api, node-api-headers),
// which an application adds only where no prebuilt binary fits. The native
// tests are configured only in a development checkout, and only when
// GoogleTest is found there: an application installing the package never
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

// The build tools that cannot be found from the package's directory.
function missingBuildTools() {
  return ['cmake-js', 'node-addon-api', 'node-api-headers'].filter((name) => {
    try {
      require.resolve(`${name}/package.json`, { paths: [root] });
      return false;
    } catch {
      return true;
    }
  });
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
  const tools = missingBuildTools();
  if (tools.length > 0) {
    process.stderr.write(
      `quorvel-presence: there is no prebuilt binary for ${process.platform}-${process.arch} in this package, and ` +
        `building from source needs ${tools.join(', ')}, which ${tools.length === 1 ? 'is' : 'are'} not installed.\n` +
        `Add them to the application and build again:\n` +
        `  npm install --save-dev cmake-js node-addon-api node-api-headers\n` +
        `  npm rebuild quorvel-presence\n`,
    );
    return 1;
  }
  // AUTO: the native tests when GoogleTest is found (CMakeLists.txt).
  const tests = isDevelopmentCheckout() ? 'AUTO' : 'OFF';
  const cmakeJs = require.resolve('cmake-js/bin/cmake-js', { paths: [root] });
  const result = spawnSync(process.execPath, [cmakeJs, 'compile', `--CDQP_BUILD_TESTS=${tests}`], {
    cwd: root,
    stdio: 'inherit',
  });
  if (result.error) throw result.error;
  return result.status ?? 1;
}

if (require.main === module) process.exitCode = build();

module.exports = { build, isDevelopmentCheckout };
