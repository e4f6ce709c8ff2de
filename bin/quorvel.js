#!/usr/bin/env node
'use strict';
// The quorvel command-line tool; see "quorvel --help" and lib/cli/.
const { main } = require('../lib/cli/main');

// A reader that goes away (`quorvel watch | head -1`) ends the tool quietly:
// there is nobody left to tell anything.
for (const stream of [process.stdout, process.stderr]) {
  stream.on('error', (error) => {
    if (error.code === 'EPIPE') process.exit(0);
    throw error;
  });
}

main(process.argv.slice(2)).then((code) => {
  // A permission request that is never answered keeps the event loop alive,
  // so the process ends explicitly, once what was written has gone out.
  process.stdout.write('', () => process.stderr.write('', () => process.exit(code)));
});
