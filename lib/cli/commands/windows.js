'use strict';
// quorvel windows <pid...>: window titles and document addresses.
const { EXIT, CliError } = require('../failures');
const { positionals, processId } = require('../arguments');
const { table } = require('../text');
const { unavailableError } = require('../unavailable');

const NO_ACCESS = 'window titles need accessibility access, which this process does not have (see "quorvel permissions")';

// For each id that is not itself a running application, a line saying so,
// and naming the application it belongs to (a browser's or a meeting
// application's helper has no windows; its application has them).
function ownerNotes(presence, pids) {
  const owners = presence.getOwningApps(pids);
  const notes = [];
  pids.forEach((pid, i) => {
    const owner = owners[i];
    if (owner === null) notes.push(`Process ${pid} is no running application.`);
    else if (owner.processId !== pid) {
      notes.push(`Process ${pid} belongs to ${owner.processName} (${owner.processId}), whose windows are not listed here.`);
    }
  });
  return [...new Set(notes)];
}

// The error for a null answer of `capability` ('windows' or 'trees'):
// missing access as before, else the reason.
async function noWindows(context, capability = 'windows') {
  const why = await unavailableError(context, capability, capability === 'windows' ? 'window titles' : 'accessibility trees');
  return why === null || why.exitCode === EXIT.NOT_PERMITTED ? new CliError(EXIT.NOT_PERMITTED, NO_ACCESS) : why;
}

module.exports = {
  summary: 'window titles and document addresses of processes',
  usage: 'quorvel windows <pid...> [--json]',
  help: `Lists the titled windows of the given processes, with the address of each
window's document when it has one. With --json, the module's own array of
{ processId, title, url? }, or null without accessibility access.
A process that is no running application is named as such, and a helper
process with the application it belongs to (list that one's windows).
Exits 4 without accessibility access, 5 (saying why) when windows cannot
be read here for another reason (on Linux, no X server to ask).`,
  async run(context) {
    const pids = positionals(context.positionals, { min: 1, max: Infinity, usage: this.usage }).map((p) => processId(p));
    const windows = await context.presence().getWindows(pids);
    if (context.json) context.printJson(windows);
    if (windows === null) throw await noWindows(context);
    if (context.json) return EXIT.OK;
    if (windows.length === 0) context.print('No windows.');
    else context.print(table(['PID', 'TITLE', 'URL'], windows.map((w) => [String(w.processId), w.title, w.url ?? ''])));
    for (const note of ownerNotes(context.presence(), pids)) context.print(note);
    return EXIT.OK;
  },
  NO_ACCESS,
  noWindows,
  ownerNotes,
};
