'use strict';
// Running duskgate and hearing its report (src/duskgate_report.h): what it
// tried and what each service answered, one line each, on descriptor 3.
const { spawn } = require('node:child_process');

const REPORT_FD = 3;

// Resolves with { status, signal, attempts, said } once duskgate has ended
// (`said`: what it wrote on standard error); rejects when it cannot be run.
function runDuskgate(file, env) {
  return new Promise((resolve, reject) => {
    let child;
    try {
      child = spawn(file, [], { env: { ...env, DUSKGATE_REPORT_FD: String(REPORT_FD) }, stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    } catch (error) {
      reject(error);
      return;
    }
    let report = '';
    let said = '';
    child.stdio[REPORT_FD].on('data', (chunk) => (report += chunk));
    child.stderr.on('data', (chunk) => (said += chunk));
    child.on('error', reject);
    child.on('close', (status, signal) => resolve({ status, signal, attempts: report.split('\n').filter(Boolean), said }));
  });
}

module.exports = { runDuskgate };
