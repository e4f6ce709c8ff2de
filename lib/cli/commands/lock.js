'use strict';
// quorvel lock: locks the screen with duskgate and reports its status.
const { EXIT, CliError } = require('../failures');
const { runDuskgate } = require('../../duskgate_run');
const { positionals } = require('../arguments');

module.exports = {
  summary: 'lock the screen (runs duskgate)',
  usage: 'quorvel lock [--json]',
  help: `Runs duskgate, which locks the screen at once, and reports its exit status:
the lock call's result, 0 when the screen was locked. With a machine
description, its screenLock.status is what the simulated lock answers.
With --json: { status }. Exits 7 when the lock call failed.`,
  async run(context) {
    positionals(context.positionals, { min: 0, max: 0, usage: this.usage });
    const duskgate = context.duskgatePath();
    const env = { ...context.env };
    const status = context.machine?.description.screenLock.status;
    if (status !== undefined && status !== null) env.MACSIM_LOCK_SCREEN_STATUS = String(status);
    let result;
    try {
      result = await runDuskgate(duskgate, env);
    } catch (error) {
      throw new CliError(EXIT.FAILURE, `could not run ${duskgate}: ${error.message}`);
    }
    if (result.status === null) throw new CliError(EXIT.FAILURE, `duskgate ended by signal ${result.signal}`);
    if (context.json) context.printJson({ status: result.status });
    if (result.status !== 0) {
      // What duskgate tried, and what each answered (its own line on standard error otherwise).
      const tried = result.attempts.length > 0 ? `: ${result.attempts.join('; ')}` : '';
      if (tried === '' && result.said) context.warn(result.said.trimEnd());
      throw new CliError(EXIT.LOCK_FAILED, `the screen lock failed with status ${result.status}${tried}`);
    }
    if (!context.json) context.print('The screen is locked.');
    return EXIT.OK;
  },
};
