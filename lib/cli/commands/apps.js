'use strict';
// quorvel apps: the regular running applications.
const { EXIT } = require('../failures');
const { positionals } = require('../arguments');
const { unavailableError } = require('../unavailable');
const { table } = require('../text');

module.exports = {
  summary: 'regular running applications',
  usage: 'quorvel apps [--json]',
  help: `Lists the running applications that have a user interface, in the
system's order: process id and bundle identifier (or name when there is none).
With --json, the module's own array of { processId, processName }.
Exits 5, saying why, when running applications cannot be read here (on
Linux, no X server to ask).`,
  async run(context) {
    positionals(context.positionals, { min: 0, max: 0, usage: this.usage });
    const apps = context.presence().getRunningApps();
    if (context.json) context.printJson(apps);
    const why = apps.length === 0 ? await unavailableError(context, 'runningApps', 'running applications') : null;
    if (why) throw why;
    if (context.json) return EXIT.OK;
    if (apps.length === 0) context.print('No regular application is running.');
    else context.print(table(['PID', 'PROCESS'], apps.map((app) => [String(app.processId), app.processName])));
    return EXIT.OK;
  },
};
