#!/usr/bin/env node
'use strict';
// The quorvel command-line tool; see "quorvel --help" and lib/cli/.
const { main } = require('../lib/cli/main');
const { EXIT } = require('../lib/cli/failures');

// A reader that goes away (`quorvel watch | head -1`) ends the tool quietly:
// there is nobody left to tell anything. Any other failed write of the
// output (a full disk, /dev/full) is a failure, said in one line.
function outputFailed(error) {
  if (error.code === 'EPIPE') process.exit(EXIT.OK);
  process.stderr.write(`quorvel: could not write the output: ${error.message}\n`, () => process.exit(EXIT.FAILURE));
}
process.stdout.on('error', outputFailed);
process.stderr.on('error', () => process.exit(EXIT.FAILURE));

main(process.argv.slice(2)).then((code) => {
  // A permission request that is never answered keeps the event loop alive,
  // so the process ends explicitly, once what was written has gone out (and
  // a failed write has been heard of: a file's write fails a tick later).
  process.stdout.write('', () =>
    process.stderr.write('', () =>
      setImmediate(() => {
        if (process.stdout.errored) outputFailed(process.stdout.errored);
        else process.exit(code);
      }),
    ),
  );
});
