'use strict';
// Outside text (titles, names, paths, a file's contents) made safe to show on
// a terminal, for the tool and for the machine description's messages.

// Characters that must not reach a terminal as they are: control characters
// (C0, DEL, C1), which break lines or send the terminal commands, and the
// invisible marks that reorder or hide text (bidirectional embeddings,
// overrides, isolates and marks, line and paragraph separators).
// eslint-disable-next-line no-control-regex
const UNSAFE = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u2028-\u202e\u2066-\u2069]/g;
// The same, sparing the line breaks of the tool's own multi-line texts.
// eslint-disable-next-line no-control-regex
const UNSAFE_BUT_NEWLINE = /[\u0000-\u0009\u000b-\u001f\u007f-\u009f\u061c\u200e\u200f\u2028-\u202e\u2066-\u2069]/g;

function escapeCharacter(ch) {
  const named = { '\n': '\\n', '\r': '\\r', '\t': '\\t' }[ch];
  return named ?? `\\u${ch.charCodeAt(0).toString(16).padStart(4, '0')}`;
}

// Escaped so that a title or a process name can neither break a table's
// lines nor send the terminal a command nor disguise itself.
function printable(text) {
  return String(text).replace(UNSAFE, escapeCharacter);
}

// Whatever the tool writes to the terminal passes through this last: any
// outside text that reached a message unescaped is escaped here, while the
// message's own line breaks stay.
function terminalSafe(text) {
  return String(text).replace(UNSAFE_BUT_NEWLINE, escapeCharacter);
}

// JSON in which the characters above are written as \u escapes (JSON.stringify
// leaves all but C0 as they are): the same value, safe on a terminal. Raw
// line breaks in JSON text are only the indentation's.
function safeJson(value, indent) {
  const text = JSON.stringify(value, null, indent);
  return text === undefined ? text : text.replace(UNSAFE_BUT_NEWLINE, escapeCharacter);
}

module.exports = { printable, terminalSafe, safeJson };
