'use strict';
// The README's code blocks, as a reader copies them: each with its language
// and the line it starts on.
const fs = require('node:fs');
const path = require('node:path');

const README = path.join(__dirname, '..', '..', '..', 'README.md');

function readmeBlocks(language) {
  const text = fs.readFileSync(README, 'utf8');
  return [...text.matchAll(/^```(\w+)\n([\s\S]*?)^```$/gm)]
    .filter((match) => match[1] === language)
    .map((match) => ({ code: match[2], line: text.slice(0, match.index).split('\n').length + 1 }));
}

// A JavaScript block's module system: an ES module when it imports, else CommonJS.
const isEsModule = (code) => /^import /m.test(code);

module.exports = { readmeBlocks, isEsModule };
