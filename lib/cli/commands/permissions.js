'use strict';
// quorvel permissions [<kind>] | permissions request <kind>
const { EXIT, CliError, usageError } = require('../failures');
const { positionals, duration } = require('../arguments');
const { table, quoted } = require('../text');

const KINDS = ['systemAudio', 'screenRecording', 'accessibility'];
const GRANTED = ['granted', 'not-required'];
// A Mac reports a screen-recording grant to a process only once it has been
// started again: the answer right after the prompt is not the last word.
const RELAUNCH_HINT =
  'Note: on a Mac, a screen-recording grant shows only after the application is quit and started ' +
  'again; ask for the status after the relaunch.';

function kind(text) {
  if (!KINDS.includes(text)) {
    throw usageError(`unknown permission ${quoted(text)}; expected one of: ${KINDS.join(', ')}`);
  }
  return text;
}

async function request(context, name) {
  const limit = context.options.timeout === undefined ? null : duration(context.options.timeout, 'timeout');
  const asked = context.presence().requestPermission(name);
  let timer;
  const timedOut = new Promise((resolve) => {
    if (limit !== null) timer = setTimeout(() => resolve(null), limit * 1000);
  });
  const status = await Promise.race([asked, timedOut]);
  clearTimeout(timer);
  if (context.json) context.printJson({ kind: name, status });
  if (status === null) {
    throw new CliError(EXIT.TIMED_OUT, `no answer to the ${name} request within ${limit} s`);
  }
  if (!context.json) {
    context.print(`${name}: ${status}`);
    if (name === 'screenRecording' && !GRANTED.includes(status)) context.print(RELAUNCH_HINT);
  }
  return GRANTED.includes(status) ? EXIT.OK : EXIT.NOT_PERMITTED;
}

module.exports = {
  summary: 'status of the three privacy permissions; request one',
  usage: 'quorvel permissions [<kind>] | quorvel permissions request <kind> [--timeout SECONDS] [--json]',
  help: `Kinds: ${KINDS.join(', ')}.
Statuses: granted, denied, not-determined, not-required, unknown.

  quorvel permissions               the status of all three
  quorvel permissions <kind>        the status of one; exits 4 unless granted
  quorvel permissions request <kind>
                                    asks the system (it may show a prompt) and
                                    waits for the answer; exits 4 unless granted
    --timeout SECONDS               stop waiting after this long (exit 8)

On a Mac a screen-recording grant shows only after the application is
relaunched: a request answers "not-determined" or "denied" until then.

With --json: { systemAudio, screenRecording, accessibility } for all three,
{ kind, status } for one (status null when the request timed out).`,
  options: { timeout: { type: 'string' } },
  async run(context) {
    const args = positionals(context.positionals, { min: 0, max: 2, usage: this.usage });
    const presence = context.presence();
    if (args[0] === 'request') {
      positionals(args, { min: 2, max: 2, usage: this.usage });
      return request(context, kind(args[1]));
    }
    if (context.options.timeout !== undefined) throw usageError('--timeout goes with "permissions request"');
    positionals(args, { min: 0, max: 1, usage: this.usage });
    if (args.length === 1) {
      const name = kind(args[0]);
      const status = presence.getPermissionStatus(name);
      if (context.json) context.printJson({ kind: name, status });
      else context.print(`${name}: ${status}`);
      return GRANTED.includes(status) ? EXIT.OK : EXIT.NOT_PERMITTED;
    }
    const statuses = Object.fromEntries(KINDS.map((name) => [name, presence.getPermissionStatus(name)]));
    if (context.json) context.printJson(statuses);
    else context.print(table(['PERMISSION', 'STATUS'], Object.entries(statuses)));
    return EXIT.OK;
  },
};
