'use strict';
// Runs the command-line tool as a process of its own, against machine
// descriptions written to temporary files.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { SIMULATED_NOTICE } = require('../../../lib/cli/main');

const bin = path.join(__dirname, '..', '..', '..', 'bin', 'quorvel.js');

function writeMachines(machines) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-cli-'));
  const files = {};
  for (const [name, description] of Object.entries(machines)) {
    files[name] = path.join(dir, `${name}.json`);
    fs.writeFileSync(files[name], typeof description === 'string' ? description : JSON.stringify(description));
  }
  return { dir, files };
}

// Resolves with { status, signal, stdout, stderr }; `input` goes to standard
// input. The tool runs on the simulated Mac, with or without --machine.
function runCli(args, { input = '', env = {}, timeoutMs = 60000 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [bin, ...args], {
      env: { ...process.env, QUORVEL_PLATFORM: 'macsim', ...env },
    });
    const out = [];
    const err = [];
    child.stdout.on('data', (chunk) => out.push(chunk));
    child.stderr.on('data', (chunk) => err.push(chunk));
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.on('error', reject);
    child.on('close', (status, signal) => {
      clearTimeout(timer);
      resolve({ status, signal, stdout: Buffer.concat(out).toString('utf8'), stderr: Buffer.concat(err).toString('utf8') });
    });
    child.stdin.end(input);
  });
}

// Standard error without the simulated machine's notice (once, wherever it is).
function withoutNotice(stderr) {
  return stderr.replace(`${SIMULATED_NOTICE}\n`, '');
}

module.exports = { bin, writeMachines, runCli, withoutNotice, SIMULATED_NOTICE };
