#!/usr/bin/env node
'use strict';
// The quorvel command-line tool; see "quorvel --help" and lib/cli/.
const { main } = require('../lib/cli/main');

main(process.argv.slice(2)).then((code) => {
  // A permission request that is never answered keeps the event loop alive,
  // so the process ends explicitly, once what was written has gone out.
  process.stdout.write('', () => process.stderr.write('', () => process.exit(code)));
});
