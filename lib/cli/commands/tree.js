'use strict';
// quorvel tree <pid>: a process's windows and their accessibility elements.
const { EXIT } = require('../failures');
const { positionals, processId, count } = require('../arguments');
const { printable, quoted } = require('../text');
const { noWindows, ownerNotes } = require('./windows');

const CONTENT_CLOSED = (pid) =>
  `Process ${pid} shows windows, but none of them to accessibility: its application keeps its content closed. ` +
  'Chromium and Electron applications open it when started (after accessibility was switched on) with ' +
  'ACCESSIBILITY_ENABLED=1 in their environment or --force-renderer-accessibility; GTK 2 applications ' +
  'join accessibility only when started with GTK_MODULES=gail:atk-bridge (Debian\'s desktop sessions set it).';

// The most the module reads, whatever it is asked.
const MAX_DEPTH_CAP = 32;
const MAX_NODES_CAP = 5000;

// An option's count; above the module's cap it is read as the cap, and the
// user is told so.
function capped(context, option, cap) {
  const value = count(context.options[option], option);
  if (value <= cap) return value;
  context.warn(`quorvel: --${option} ${value} is above the most the tree reads, ${cap}: reading ${cap}`);
  return cap;
}

function frameText(frame) {
  return frame ? ` [${frame.join(', ')}]` : '';
}

function nodeLine(node) {
  const parts = [node.role ? printable(node.role) : '(no role)'];
  for (const key of ['title', 'name', 'value', 'identifier']) {
    if (node[key] !== undefined) parts.push(`${key}=${quoted(node[key])}`);
  }
  return `${'  '.repeat(node.depth + 1)}${parts.join(' ')}${frameText(node.frame)}`;
}

function treeText(windows) {
  if (windows.length === 0) return 'No windows.';
  const lines = [];
  for (const window of windows) {
    lines.push(`window ${quoted(window.title)}${frameText(window.frame)}`);
    for (const node of window.nodes) lines.push(nodeLine(node));
  }
  return lines.join('\n');
}

module.exports = {
  summary: "a process's windows and their accessibility elements, as a tree",
  usage: 'quorvel tree <pid> [--max-depth N] [--max-nodes N] [--values] [--expand PREFIX]... [--json]',
  help: `Reads the accessibility elements of a process's windows and prints them as
an indented tree: each window, then its elements, one level of indentation
per level of depth, with role, title, name, value, identifier and frame.

  --max-depth N      levels below each window (default 8, at most 32)
  --max-nodes N      elements in all (default 800, at most 5000)
  --values           include the elements' values
  --expand PREFIX    windows whose title starts with PREFIX are read first and
                     to --max-depth; may be given several times. The other
                     windows get only their direct children (depth 0), so
                     without --expand every window is read one level deep;
                     --expand '' reads every window deep.

A process that is no running application is named as such, and a helper
process with the application it belongs to (read that one's tree).

With --json, the module's own array of { title, frame?, nodes }, or null
without accessibility access. Exits 4 without accessibility access.`,
  options: {
    'max-depth': { type: 'string' },
    'max-nodes': { type: 'string' },
    values: { type: 'boolean' },
    expand: { type: 'string', multiple: true },
  },
  async run(context) {
    const [pidText] = positionals(context.positionals, { min: 1, max: 1, usage: this.usage });
    const pid = processId(pidText);
    const { options } = context;
    const treeOptions = {};
    if (options['max-depth'] !== undefined) treeOptions.maxDepth = capped(context, 'max-depth', MAX_DEPTH_CAP);
    if (options['max-nodes'] !== undefined) treeOptions.maxNodes = capped(context, 'max-nodes', MAX_NODES_CAP);
    if (options.values) treeOptions.includeValues = true;
    if (options.expand) treeOptions.expandWindowTitlePrefixes = options.expand;
    const windows = await context.presence().getAccessibilityTree(pid, treeOptions);
    if (context.json) context.printJson(windows);
    if (windows === null) throw await noWindows(context, 'trees');
    if (context.json) return EXIT.OK;
    // Windows on the screen, none to accessibility: the application keeps
    // its content closed, which is not having no windows.
    const shown = windows.length === 0 ? await context.presence().getWindows([pid]) : null;
    const closed = shown !== null && shown.length > 0;
    if (!closed) context.print(treeText(windows));
    for (const note of ownerNotes(context.presence(), [pid])) context.print(note);
    if (closed) context.print(CONTENT_CLOSED(pid));
    return EXIT.OK;
  },
};
