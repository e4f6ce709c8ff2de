'use strict';
// The most one tree read takes, as the module caps it: read from the
// module's own source (src/accessibility_tree_caps.h, which the package
// ships), so that the tool and the module never disagree.
const fs = require('node:fs');
const path = require('node:path');

const CAPS_SOURCE = path.join(__dirname, '..', '..', 'src', 'accessibility_tree_caps.h');

// { maxDepth, maxNodes } from the text of that file.
function treeCaps(text = fs.readFileSync(CAPS_SOURCE, 'utf8')) {
  const value = (name) => {
    const found = new RegExp(`^constexpr \\w+ ${name} = (\\d+);$`, 'm').exec(text);
    if (found === null) throw new Error(`${CAPS_SOURCE} does not define ${name}`);
    return Number(found[1]);
  };
  return { maxDepth: value('kMaxDepthCap'), maxNodes: value('kMaxNodesCap') };
}

module.exports = { treeCaps, CAPS_SOURCE };
