'use strict';
// Makes prebuilds/<platform>-<arch>/ for the machine it runs on: builds (an
// incremental no-op when the build is current), then copies the whole output
// directory (every module, duskgate, the shared libraries and any
// subdirectory) there, in place of what was there before. On Linux each
// binary is then stripped; its symbols are kept aside, out of the package,
// in build/symbols/<platform>-<arch>/ (gdb finds them through the binary's
// debug link).
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { prebuildDir } = require('../lib/native');
const { build } = require('./build');

const root = path.join(__dirname, '..');
const output = path.join(root, 'build', 'Release');

// Static archives, build bookkeeping and the benchmarks' own addon are not
// needed to run.
function isRuntimeFile(source) {
  return !/\.(a|o|ilk|pdb|exp|lib)$/.test(source) && path.basename(source) !== 'conversion_bench.node';
}

function isElf(file) {
  const fd = fs.openSync(file, 'r');
  try {
    const magic = Buffer.alloc(4);
    return fs.readSync(fd, magic, 0, 4, 0) === 4 && magic.equals(Buffer.from([0x7f, 0x45, 0x4c, 0x46]));
  } finally {
    fs.closeSync(fd);
  }
}

function filesUnder(dir) {
  return fs.readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile())
    .map((entry) => path.join(entry.parentPath ?? entry.path, entry.name));
}

function runTool(command, args) {
  const result = spawnSync(command, args, { encoding: 'utf8' });
  if (result.error) throw new Error(`${command} (binutils) is needed to strip the prebuilt binaries: ${result.error.message}`);
  if (result.status !== 0) throw new Error(`${command} ${args.join(' ')} failed: ${result.stderr}`);
}

// Strips every ELF binary under `target`, keeping its symbols in `symbols`.
function stripBinaries(target, symbols) {
  fs.rmSync(symbols, { recursive: true, force: true });
  for (const file of filesUnder(target).filter(isElf)) {
    const kept = path.join(symbols, `${path.relative(target, file)}.debug`);
    fs.mkdirSync(path.dirname(kept), { recursive: true });
    runTool('objcopy', ['--only-keep-debug', file, kept]);
    runTool('strip', ['--strip-unneeded', file]);
    runTool('objcopy', [`--add-gnu-debuglink=${kept}`, file]);
  }
}

function prebuild() {
  const status = build();
  if (status !== 0) return status;
  const target = prebuildDir();
  fs.rmSync(target, { recursive: true, force: true });
  fs.cpSync(output, target, { recursive: true, filter: isRuntimeFile, verbatimSymlinks: true });
  if (process.platform === 'linux') {
    stripBinaries(target, path.join(root, 'build', 'symbols', path.basename(target)));
  }
  process.stdout.write(`quorvel-presence: prebuilt binaries in ${path.relative(process.cwd(), target)}\n`);
  return 0;
}

process.exitCode = prebuild();
