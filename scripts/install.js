'use strict';
// npm's install step, needed only where the package carries no prebuilt
// binaries for this platform and architecture: then a source build. With
// prebuilt binaries it does nothing, so an install with scripts disabled
// (--ignore-scripts) gets the same package. A development checkout always
// builds, so its tests run what was just built.
const fs = require('node:fs');
const path = require('node:path');
const { prebuildDir } = require('../lib/native');
const { build, isDevelopmentCheckout } = require('./build');

const prebuilt = prebuildDir();
if (!isDevelopmentCheckout() && fs.existsSync(path.join(prebuilt, 'quorvel-presence.node'))) {
  process.stdout.write(`quorvel-presence: using the prebuilt binaries in ${path.relative(process.cwd(), prebuilt) || '.'}\n`);
} else {
  process.exitCode = build();
}
