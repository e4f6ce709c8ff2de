'use strict';
// The tool's exit codes, and the error that carries one.

const EXIT = Object.freeze({
  OK: 0,
  FAILURE: 1, // something broke: a module missing, duskgate not runnable, an unexpected error
  USAGE: 2, // the command line is wrong
  BAD_MACHINE: 3, // the machine description cannot be read or is not valid
  NOT_PERMITTED: 4, // the answer needs a permission this process lacks, or a request was not granted
  NOT_SUPPORTED: 5, // what was asked cannot be read here (the reason is said): no audio server, no display ...
  NOT_FOUND: 6, // the pasteboard holds no such format
  LOCK_FAILED: 7, // duskgate ran and its lock call failed
  TIMED_OUT: 8, // a permission request was not answered in time
});

const EXIT_CODE_HELP = `Exit codes:
  0  success
  1  failure: a module or duskgate is missing or broke, the pasteboard did not
     keep a write or clear, bytes were refused on a terminal, or an unexpected
     error
  2  usage: the command line is wrong
  3  the machine description cannot be read or is not valid
  4  not permitted: accessibility access is missing, or a request was not granted
  5  not supported here, with the reason: no audio server or audio process
     list, no display to ask, no pasteboard this process can reach
  6  not found: the pasteboard holds no such format
  7  the screen lock failed (duskgate's status is printed)
  8  timed out: a permission request got no answer in time
Ctrl-C (SIGINT) and SIGTERM end watch with 0; any other command ends at once,
by the signal (a shell reports 130 and 143).`;

class CliError extends Error {
  constructor(exitCode, message) {
    super(message);
    this.name = 'CliError';
    this.exitCode = exitCode;
  }
}

function usageError(message) {
  return new CliError(EXIT.USAGE, message);
}

module.exports = { EXIT, EXIT_CODE_HELP, CliError, usageError };
