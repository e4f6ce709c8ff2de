'use strict';
// Programs a test starts beside the private desktop session (other
// applications, stand-ins): a skip reason when this machine lacks them.
const { spawnSync } = require('node:child_process');
const { missingReason } = require('./missing_tool');

const PYTHON = '/usr/bin/python3';

// Each check: [what is needed, a command that succeeds when it is there].
const CHECKS = {
  xclip: ['xclip', ['sh', ['-c', 'command -v xclip']]],
  'python-dbus': ['python3-dbus and python3-gi', [PYTHON, ['-c', 'import dbus, dbus.mainloop.glib; from gi.repository import GLib']]],
  'python-gtk': ['python3-gi with GTK 3', [PYTHON, ['-c', 'import gi; gi.require_version("Gtk", "3.0")']]],
};

// A skip reason naming what is missing, or false when everything is there.
// In CI (CI=true) a failing test says what is missing instead.
function missingProgramsReason(names) {
  const missing = names
    .filter((name) => spawnSync(...CHECKS[name][1], { stdio: 'ignore' }).status !== 0)
    .map((name) => CHECKS[name][0]);
  if (missing.length === 0) return false;
  return missingReason('the programs these tests start are installed', `needs ${missing.join(', ')}, not installed here (.ci/run installs them)`);
}

module.exports = { missingProgramsReason, PYTHON };
