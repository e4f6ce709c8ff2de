'use strict';
// quorvel watch: the live activity stream, one line per change.
const { isDeepStrictEqual } = require('node:util');
const { setTimeout: delay } = require('node:timers/promises');
const { EXIT, CliError, usageError } = require('../failures');
const { positionals, count } = require('../arguments');
const { describeActivity } = require('../text');

const CATCH_UP_LIMIT_MS = 20000;

// The processes and their flags: what the stream hears change. A renamed
// process alone makes no notification; its new name comes with the next list.
function heardState(list) {
  return list.map(({ processId, inputActive, outputActive }) => [processId, inputActive, outputActive]);
}

// Resolves once the stream has reported what the machine shows now, so that
// each timeline step gets a line of its own, however slow the machine.
async function streamCaughtUp(presence, latest, signal) {
  const deadline = Date.now() + CATCH_UP_LIMIT_MS;
  while (latest() === null || !isDeepStrictEqual(heardState(latest()), heardState(presence.snapshot()))) {
    if (Date.now() > deadline) {
      throw new CliError(EXIT.FAILURE, `the activity stream did not report a change within ${CATCH_UP_LIMIT_MS / 1000} s`);
    }
    await delay(5, undefined, { signal });
  }
}

module.exports = {
  summary: 'live audio activity, one line per change',
  usage: 'quorvel watch [--count N] [--json]',
  help: `Starts the live activity stream and prints one line per change, with the
time (UTC) and every process that uses audio then; the first line is the state
at the start. Runs until interrupted (Ctrl-C, or SIGTERM: exit 0), until
--count lines, or until its output closes (\`quorvel watch | head -1\`).

  --count N    stop after N lines

With --machine, the description's timeline is played: each step after its
delay, once the previous step's change has been reported; watch then stops
when the last change has been reported.
With --json, one JSON object per line: { time, activity }.
Exits 5 when this system has no live audio activity.`,
  options: { count: { type: 'string' } },
  async run(context) {
    positionals(context.positionals, { min: 0, max: 0, usage: this.usage });
    const limit = context.options.count === undefined ? null : count(context.options.count, 'count');
    if (limit === 0) throw usageError('--count must be at least 1');
    const presence = context.presence();

    let latest = null;
    let lines = 0;
    let finish;
    const finished = new Promise((resolve) => {
      finish = resolve;
    });
    const started = presence.start((activity) => {
      latest = activity;
      lines += 1;
      const time = new Date().toISOString();
      if (context.json) context.printJson({ time, activity }, { compact: true });
      else context.print(`${time}  ${describeActivity(activity)}`);
      if (limit !== null && lines >= limit) finish({ code: EXIT.OK });
    });
    if (!started) throw new CliError(EXIT.NOT_SUPPORTED, 'this system has no live audio activity');

    const onSignal = () => finish({ code: EXIT.OK });
    process.on('SIGINT', onSignal);
    process.on('SIGTERM', onSignal);
    // A reader that went away ends watch quietly, at once, even when there
    // is no change to print.
    const stopLooking = context.whenOutputCloses(() => finish({ code: EXIT.OK }));
    const abort = new AbortController();
    const timeline = context.machine ? context.machine.description.timeline : [];
    if (timeline.length > 0) {
      const caughtUp = () => streamCaughtUp(presence, () => latest, abort.signal);
      context.machine
        .play({ beforeStep: caughtUp, signal: abort.signal })
        .then(caughtUp)
        .then(
          () => finish({ code: EXIT.OK }),
          (error) => finish({ error }),
        );
    }
    try {
      const outcome = await finished;
      if (outcome.error) throw outcome.error;
      return outcome.code;
    } finally {
      abort.abort();
      stopLooking();
      presence.stop();
      process.off('SIGINT', onSignal);
      process.off('SIGTERM', onSignal);
    }
  },
};
