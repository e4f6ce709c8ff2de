'use strict';
// Human output: texts from other applications made safe to print, tables,
// and the one-line description of an activity list.

const { printable, terminalSafe, safeJson } = require('../printable');

function quoted(text) {
  return `"${printable(text).replace(/"/g, '\\"')}"`;
}

// Rows of cells under a header, columns padded to their widest cell.
function table(header, rows) {
  const all = [header, ...rows].map((row) => row.map((cell) => printable(cell)));
  const widths = header.map((_, column) => Math.max(...all.map((row) => row[column].length)));
  return all
    .map((row) => row.map((cell, i) => (i === row.length - 1 ? cell : cell.padEnd(widths[i]))).join('  ').trimEnd())
    .join('\n');
}

function processLabel(processId, processName) {
  return processName ? `${processId} ${printable(processName)}` : `${processId} (no name)`;
}

function uses(activity) {
  return [activity.inputActive && 'input', activity.outputActive && 'output'].filter(Boolean).join('+');
}

function describeActivity(list) {
  if (list.length === 0) return 'no audio activity';
  return list.map((a) => `${processLabel(a.processId, a.processName)}: ${uses(a)}`).join('; ');
}

module.exports = { printable, terminalSafe, safeJson, quoted, table, processLabel, uses, describeActivity };
