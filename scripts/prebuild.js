'use strict';
// Makes prebuilds/<platform>-<arch>/ for the machine it runs on: builds (an
// incremental no-op when the build is current), then copies the whole output
// directory (every module, duskgate, the shared libraries and any
// subdirectory) there, in place of what was there before.
const fs = require('node:fs');
const path = require('node:path');
const { prebuildDir } = require('../lib/native');
const { build } = require('./build');

const output = path.join(__dirname, '..', 'build', 'Release');

// Static archives, build bookkeeping and the benchmarks' own addon are not
// needed to run.
function isRuntimeFile(source) {
  return !/\.(a|o|ilk|pdb|exp|lib)$/.test(source) && path.basename(source) !== 'conversion_bench.node';
}

function prebuild() {
  const status = build();
  if (status !== 0) return status;
  const target = prebuildDir();
  fs.rmSync(target, { recursive: true, force: true });
  fs.cpSync(output, target, { recursive: true, filter: isRuntimeFile, verbatimSymlinks: true });
  process.stdout.write(`quorvel-presence: prebuilt binaries in ${path.relative(process.cwd(), target)}\n`);
  return 0;
}

process.exitCode = prebuild();
