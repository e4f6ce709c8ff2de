'use strict';
// The quorvel command: finds the command, parses its options with the global
// ones, loads the machine description when one is given, runs the command
// and turns what happened into an exit code.
const { parseArgs } = require('node:util');
const { EXIT, EXIT_CODE_HELP, CliError, usageError } = require('./failures');
const { duration } = require('./arguments');
const { quoted, terminalSafe, safeJson } = require('./text');
const { whenOutputCloses } = require('./output_closed');
const { SIMULATED_MAC, currentPlatform } = require('../platform');

const COMMANDS = ['watch', 'snapshot', 'permissions', 'apps', 'windows', 'tree', 'clipboard', 'lock'];

const GLOBAL_OPTIONS = {
  json: { type: 'boolean' },
  machine: { type: 'string' },
  at: { type: 'string' },
  help: { type: 'boolean', short: 'h' },
};

const GLOBAL_HELP = `Options of every command:
  --json           output for scripts: JSON instead of text
  --machine FILE   load this machine description onto the simulated machine first
                   ("example": the package's example machine, a meeting 1.5 s in)
  --at MS          with --machine: show the machine as its timeline has it MS
                   milliseconds in (watch plays the rest from there)
  -h, --help       this command's help`;

function loadCommand(name) {
  return require(`./commands/${name}`);
}

function mainHelp() {
  const lines = COMMANDS.map((name) => `  ${name.padEnd(12)} ${loadCommand(name).summary}`);
  return `Usage: quorvel <command> [options]

Looks at what quorvel-presence and Pastebay see on this machine.

Commands:
${lines.join('\n')}

${GLOBAL_HELP}

Run "quorvel <command> --help" for a command's own options, and
"quorvel --version" for the version.

${EXIT_CODE_HELP}`;
}

function commandHelp(command) {
  return `Usage: ${command.usage}\n\n${command.help}\n\n${GLOBAL_HELP}\n\nExit codes: see "quorvel --help".`;
}

// When the modules answer for macsim, a simulated macOS whose machine
// belongs to this one process, that is said once, on standard error, with
// the first human output, so that nobody takes it for this computer's state.
// (On Linux the modules answer for this machine unless told otherwise.)
const SIMULATED_NOTICE =
  'quorvel: this is macsim, a simulated macOS: its machine lives only as long as this command ' +
  '(empty unless --machine describes it), and nothing here reads or changes this computer.';

// The command is the first argument that is neither an option nor the value
// of --machine.
function splitCommand(argv) {
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    if (arg === '--') return { name: argv[i + 1], rest: [...argv.slice(0, i), ...argv.slice(i + 2)] };
    if (arg === '--machine' || arg === '--at') {
      i += 1;
      continue;
    }
    if (!arg.startsWith('-')) return { name: arg, rest: [...argv.slice(0, i), ...argv.slice(i + 1)] };
  }
  return { name: undefined, rest: argv };
}

// The argument parser's complaint, said as the tool says its others.
function parseProblem(error) {
  const unknown = /^Unknown option '([\s\S]*?)'\. To specify/.exec(error.message);
  if (error.code === 'ERR_PARSE_ARGS_UNKNOWN_OPTION' && unknown) return `unknown option ${quoted(unknown[1])}`;
  const option = /^Option '(?:-[^ ,]+, )?(--[^\s']+)/.exec(error.message);
  if (error.code === 'ERR_PARSE_ARGS_INVALID_OPTION_VALUE' && option) {
    return / argument missing$/.test(error.message) ? `${option[1]} needs a value` : `${option[1]} takes no value`;
  }
  return error.message;
}

// A negative number after an option that takes a value is that value, not
// an option of its own: "--max-depth -1" is "--max-depth=-1" (and then
// refused as a count).
function joinNegativeValues(args, options) {
  const joined = [];
  for (let i = 0; i < args.length; i += 1) {
    const name = /^--([^=]+)$/.exec(args[i])?.[1];
    if (name !== undefined && Object.hasOwn(options, name) && options[name].type === 'string' && /^-[0-9.]/.test(args[i + 1] ?? '')) {
      joined.push(`${args[i]}=${args[i + 1]}`);
      i += 1;
    } else {
      joined.push(args[i]);
    }
  }
  return joined;
}

function parse(args, commandOptions) {
  const options = { ...GLOBAL_OPTIONS, ...commandOptions };
  try {
    return parseArgs({ args: joinNegativeValues(args, options), options, allowPositionals: true, strict: true });
  } catch (error) {
    if (typeof error.code === 'string' && error.code.startsWith('ERR_PARSE_ARGS')) throw usageError(parseProblem(error));
    throw error;
  }
}

function makeContext(values, positionals, io) {
  let usedMachine = false;
  let noticed = false;
  const onMachine = (value) => {
    usedMachine = true;
    return value;
  };
  const human = () => {
    if (!usedMachine || noticed || values.json || currentPlatform() !== SIMULATED_MAC) return;
    io.stderr.write(`${SIMULATED_NOTICE}\n`);
    noticed = true;
  };
  const context = {
    json: Boolean(values.json),
    options: values,
    positionals,
    machine: null,
    env: io.env,
    stdoutIsTerminal: Boolean(io.stdout.isTTY),
    print(text) {
      human();
      io.stdout.write(`${terminalSafe(text)}\n`);
    },
    printJson(value, { compact = false } = {}) {
      io.stdout.write(`${safeJson(value, compact ? undefined : 2)}\n`);
    },
    writeRaw(bytes) {
      human();
      io.stdout.write(bytes);
    },
    warn(text) {
      io.stderr.write(`${terminalSafe(text)}\n`);
    },
    // Calls `onClosed` once nobody can read the output any more (only for the
    // process's own standard output); returns a function that stops looking.
    whenOutputCloses(onClosed) {
      return io.stdout === process.stdout ? whenOutputCloses(1, onClosed) : () => {};
    },
    presence: () => onMachine(require('../index')),
    pastebay: () => onMachine(require('../pastebay')),
    duskgatePath: () => onMachine(require('../duskgate').duskgatePath()),
    availability: () => onMachine(require('../availability').getAvailability({ env: io.env })),
    // Marks the simulated machine as used, for the notice.
    usingMachine: () => onMachine(),
  };
  return context;
}

async function runCommand(argv, io) {
  const { name, rest } = splitCommand(argv);
  if (name === undefined || name === 'help') {
    const topic = name === 'help' ? splitCommand(rest).name : undefined;
    if (topic !== undefined) return runCommand([topic, '--help'], io);
    const { values } = parse(rest, { version: { type: 'boolean' } });
    if (values.version) {
      io.stdout.write(`${require('../../package.json').version}\n`);
      return EXIT.OK;
    }
    if (values.help || name === 'help') {
      io.stdout.write(`${mainHelp()}\n`);
      return EXIT.OK;
    }
    throw usageError('a command is needed');
  }
  if (!COMMANDS.includes(name)) throw usageError(`unknown command ${quoted(name)}`);
  try {
    return await runNamedCommand(name, rest, io);
  } catch (error) {
    // The usage hint then names the command's own help.
    if (error instanceof CliError && error.exitCode === EXIT.USAGE) error.command ??= name;
    throw error;
  }
}

async function runNamedCommand(name, rest, io) {
  const command = loadCommand(name);
  const { values, positionals } = parse(rest, command.options ?? {});
  if (values.help) {
    io.stdout.write(`${commandHelp(command)}\n`);
    return EXIT.OK;
  }
  if (values.at !== undefined && values.machine === undefined) throw usageError('--at goes with --machine');
  const at = values.at === undefined ? null : duration(values.at, 'at', 'milliseconds');
  // A machine description runs on the simulated Mac, chosen before any module loads.
  if (values.machine !== undefined) require('../platform').chooseSimulatedMac('--machine');
  const context = makeContext(values, positionals, io);
  if (values.machine !== undefined) {
    const { loadMachine, MachineDescriptionError } = require('../machine');
    try {
      context.machine = loadMachine(machineFile(values.machine));
    } catch (error) {
      if (error instanceof MachineDescriptionError) throw new CliError(EXIT.BAD_MACHINE, error.message);
      throw error;
    }
    context.usingMachine();
    if (at !== null) context.machine.advanceTo(at);
  }
  return command.run(context);
}

// The file --machine names: "example" is the package's example machine,
// unless a file of that name is there.
function machineFile(value) {
  if (value !== 'example' || require('node:fs').existsSync(value)) return value;
  return require('../machine').EXAMPLE_MACHINE;
}

// Runs the tool; resolves with the exit code, having printed any error.
async function main(argv, io = { stdout: process.stdout, stderr: process.stderr, env: process.env }) {
  // Messages may carry outside text (names, paths, a file's contents): every
  // one is escaped on its way out.
  const report = (text) => io.stderr.write(`quorvel: ${terminalSafe(text)}\n`);
  try {
    return await runCommand(argv, io);
  } catch (error) {
    if (error instanceof CliError) {
      report(error.message);
      if (error.exitCode === EXIT.USAGE) {
        const help = error.command ? `quorvel ${error.command} --help` : 'quorvel --help';
        io.stderr.write(`Run "${help}" for usage.\n`);
      }
      return error.exitCode;
    }
    // A missing binary or a platform that cannot be had: said plainly.
    if (error && /^QUORVEL_(BINARY_MISSING|PLATFORM_CONFLICT|PLATFORM_UNKNOWN)$/.test(error.code)) {
      report(error.message);
      return EXIT.FAILURE;
    }
    report(`unexpected error: ${error && error.stack ? error.stack : error}`);
    return EXIT.FAILURE;
  }
}

module.exports = { main, COMMANDS, SIMULATED_NOTICE };
