'use strict';
// quorvel snapshot: the processes using audio input or output right now.
const { EXIT, CliError } = require('../failures');
const { positionals } = require('../arguments');
const { unavailableError } = require('../unavailable');
const { table } = require('../text');

module.exports = {
  summary: 'processes using audio input or output right now',
  usage: 'quorvel snapshot [--json]',
  help: `Lists the processes that capture (input) or play (output) audio right now,
by process id, with their bundle identifiers. With --json, the module's own
array of { processId, processName, inputActive, outputActive }.
Exits 5, saying why, when audio activity cannot be read here (no audio
server, or no audio process list); the list is then empty.`,
  async run(context) {
    positionals(context.positionals, { min: 0, max: 0, usage: this.usage });
    const presence = context.presence();
    const supported = presence.isSupported();
    const list = presence.snapshot();
    if (context.json) {
      context.printJson(list);
    } else if (!supported) {
      // Said below: not "nobody uses audio".
    } else if (list.length === 0) {
      context.print('No process is using audio input or output.');
    } else {
      const yes = (flag) => (flag ? 'yes' : 'no');
      context.print(
        table(
          ['PID', 'INPUT', 'OUTPUT', 'PROCESS'],
          list.map((a) => [String(a.processId), yes(a.inputActive), yes(a.outputActive), a.processName]),
        ),
      );
    }
    if (!supported) {
      throw (await unavailableError(context, 'audioActivity', 'audio activity')) ??
        new CliError(EXIT.NOT_SUPPORTED, 'audio activity cannot be read here');
    }
    return EXIT.OK;
  },
};
