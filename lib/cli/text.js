'use strict';
// Human output: texts from other applications made safe to print, tables,
// and the one-line description of an activity list.

// Control characters (C0, DEL, C1) escaped, so that a title or a process
// name can neither break a table's lines nor send the terminal a command.
function printable(text) {
  // eslint-disable-next-line no-control-regex
  return String(text).replace(/[\u0000-\u001f\u007f-\u009f]/g, (ch) => {
    const named = { '\n': '\\n', '\r': '\\r', '\t': '\\t' }[ch];
    return named ?? `\\u${ch.charCodeAt(0).toString(16).padStart(4, '0')}`;
  });
}

function quoted(text) {
  return `"${printable(text).replace(/"/g, '\\"')}"`;
}

// East Asian wide and fullwidth ranges: two columns each on a terminal.
const WIDE_RANGES = [
  [0x1100, 0x115f], [0x2e80, 0x303e], [0x3041, 0x33ff], [0x3400, 0x4dbf], [0x4e00, 0x9fff],
  [0xa000, 0xa4cf], [0xac00, 0xd7a3], [0xf900, 0xfaff], [0xfe30, 0xfe4f], [0xff00, 0xff60],
  [0xffe0, 0xffe6], [0x20000, 0x2fffd], [0x30000, 0x3fffd],
];
const graphemes = new Intl.Segmenter('en', { granularity: 'grapheme' });

function graphemeWidth(cluster) {
  if (/^[\p{M}\u200b-\u200f\u2060\ufeff]+$/u.test(cluster)) return 0;
  if (/\p{Emoji_Presentation}|\ufe0f|\p{Regional_Indicator}/u.test(cluster)) return 2;
  const first = cluster.codePointAt(0);
  return WIDE_RANGES.some(([low, high]) => first >= low && first <= high) ? 2 : 1;
}

// The columns a text takes on a terminal: CJK and emoji take two, combining
// marks none.
function displayWidth(text) {
  let width = 0;
  for (const { segment } of graphemes.segment(text)) width += graphemeWidth(segment);
  return width;
}

// Rows of cells under a header, columns padded to their widest cell.
function table(header, rows) {
  const all = [header, ...rows].map((row) => row.map((cell) => printable(cell)));
  const widths = header.map((_, column) => Math.max(...all.map((row) => displayWidth(row[column]))));
  const pad = (cell, width) => cell + ' '.repeat(width - displayWidth(cell));
  return all
    .map((row) => row.map((cell, i) => (i === row.length - 1 ? cell : pad(cell, widths[i]))).join('  ').trimEnd())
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

module.exports = { printable, quoted, displayWidth, table, processLabel, uses, describeActivity };
