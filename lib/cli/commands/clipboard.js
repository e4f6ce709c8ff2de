'use strict';
// quorvel clipboard [formats] | read <format> [--hex] | write [--format F] [text] | clear
const fs = require('node:fs');
const { isUtf8 } = require('node:buffer');
const { EXIT, CliError, usageError } = require('../failures');
const { positionals } = require('../arguments');
const { table, quoted, printable } = require('../text');
const { keepOnClipboard } = require('../clipboard_keeper');

const { currentPlatform } = require('../../platform');

// What Pastebay throws where there is no pasteboard to use: a build without
// one, and no clipboard service this process can reach.
const UNAVAILABLE = ['Pastebay is not available on this platform yet', 'no clipboard service this process can reach'];

const PLAIN_TEXT = 'public.utf8-plain-text';
// Text as other applications on this platform look for it: on the X
// clipboard, UTF8_STRING.
const LINUX_TEXT = 'UTF8_STRING';

// Whether the tool writes to the X clipboard, whose contents end with the
// process that owns them.
function onXClipboard() {
  return currentPlatform() === 'linux';
}

// Sixteen bytes a line: offset, bytes in hexadecimal, printable ASCII.
function hexDump(bytes) {
  const lines = [];
  for (let offset = 0; offset < bytes.length; offset += 16) {
    const row = bytes.subarray(offset, offset + 16);
    const hex = [...row].map((b) => b.toString(16).padStart(2, '0')).join(' ');
    const ascii = [...row].map((b) => (b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : '.')).join('');
    lines.push(`${offset.toString(16).padStart(8, '0')}  ${hex.padEnd(47)}  |${ascii}|`);
  }
  return lines.join('\n');
}

function formats(context, pastebay) {
  const list = pastebay.formats().map((format) => ({ format, bytes: pastebay.read(format).length }));
  const changeCount = pastebay.changeCounter();
  if (context.json) {
    context.printJson({ changeCount, formats: list });
  } else if (list.length === 0) {
    context.print(`The pasteboard is empty (change count ${changeCount}).`);
  } else {
    context.print(`Change count ${changeCount}`);
    context.print(table(['FORMAT', 'BYTES'], list.map(({ format, bytes }) => [format, String(bytes)])));
  }
  return EXIT.OK;
}

// What a terminal must not be sent as it is: bytes that are not text, and
// text holding escape sequences (ESC, or the C1 controls that start them).
function unfitForTerminal(bytes) {
  if (!isUtf8(bytes) || bytes.includes(0)) return 'binary data';
  // eslint-disable-next-line no-control-regex
  if (/[\u001b\u0080-\u009f]/.test(bytes.toString('utf8'))) return 'terminal escape sequences';
  return null;
}

// Text for a terminal: lines and tabs kept, other control characters escaped.
function terminalText(bytes) {
  const text = bytes.toString('utf8').split('\n').map((line) => line.split('\t').map(printable).join('\t')).join('\n');
  return text.length === 0 || text.endsWith('\n') ? text : `${text}\n`;
}

// JSON carries the bytes exactly: as text when they are UTF-8, else base64.
function jsonData(bytes, hex) {
  if (hex) return { encoding: 'hex', data: bytes.toString('hex') };
  if (isUtf8(bytes)) return { encoding: 'utf8', data: bytes.toString('utf8') };
  return { encoding: 'base64', data: bytes.toString('base64') };
}

function read(context, pastebay, format) {
  // An absent format and an empty one read the same; the format list tells them apart.
  if (format === '' || !pastebay.formats().includes(format)) {
    throw new CliError(EXIT.NOT_FOUND, `the pasteboard holds no format ${quoted(format)}`);
  }
  const bytes = pastebay.read(format);
  const { hex, raw } = context.options;
  if (context.json) {
    context.printJson({ format, bytes: bytes.length, ...jsonData(bytes, hex) });
  } else if (hex) {
    if (bytes.length > 0) context.print(hexDump(bytes));
  } else if (raw || !context.stdoutIsTerminal) {
    context.writeRaw(bytes);
  } else {
    const unfit = unfitForTerminal(bytes);
    if (unfit) {
      throw new CliError(
        EXIT.FAILURE,
        `${quoted(format)} holds ${unfit} (${bytes.length} bytes), not sent to a terminal: ` +
          'use --hex, --raw or --json, or redirect the output',
      );
    }
    context.writeRaw(terminalText(bytes));
  }
  return EXIT.OK;
}

function write(context, args) {
  const format = context.options.format ?? (onXClipboard() ? LINUX_TEXT : PLAIN_TEXT);
  if (format === '') throw usageError('--format must not be empty');
  const data = args.length === 1 ? Buffer.from(args[0], 'utf8') : fs.readFileSync(0);
  return onXClipboard() ? writeKept(context, format, data) : writeHere(context, context.pastebay(), format, data);
}

function notKept(format, data, reason) {
  const because = reason ? `: ${reason}` : '';
  return new CliError(
    EXIT.FAILURE,
    `the pasteboard declared ${quoted(format)} but did not keep the ${data.length} bytes written${because}`,
  );
}

// On the simulated Mac the pasteboard is this process's own.
function writeHere(context, pastebay, format, data) {
  try {
    pastebay.write([{ format, data }]);
  } catch (error) {
    // A write the pasteboard did not store (another application took it over).
    if (error instanceof TypeError || UNAVAILABLE.includes(error.message)) throw error;
    throw notKept(format, data);
  }
  // What the pasteboard holds now, checked once more.
  const held = pastebay.read(format);
  const changeCount = pastebay.changeCounter();
  if (context.json) context.printJson({ format, bytes: held.length, changeCount });
  if (!held.equals(data)) {
    throw notKept(format, data);
  }
  if (!context.json) context.print(`Wrote ${held.length} bytes as ${quoted(format)} (change count ${changeCount}).`);
  return EXIT.OK;
}

// On the X clipboard a process of its own keeps the contents after the tool
// has exited, and the tool reports them written only once another process
// (this one) reads them back from the X server.
async function writeKept(context, format, data) {
  let kept;
  try {
    kept = await keepOnClipboard(format, data, { env: context.env });
  } catch (error) {
    if (UNAVAILABLE.includes(error.message)) throw error;
    throw notKept(format, data, error.message);
  }
  if (!context.pastebay().read(format).equals(data)) throw notKept(format, data, 'another application took the clipboard');
  const { changeCount, pid } = kept;
  if (context.json) {
    context.printJson({ format, bytes: data.length, changeCount, keeper: pid });
  } else {
    context.print(
      `Wrote ${data.length} bytes as ${quoted(format)} (change count ${changeCount}); process ${pid} serves them ` +
        'until another application takes the clipboard.',
    );
  }
  return EXIT.OK;
}

// Emptied for good: the count moved (without an X server nothing does) and
// nobody owns the clipboard now.
function clear(context, pastebay) {
  const before = pastebay.changeCounter();
  pastebay.clear();
  const changeCount = pastebay.changeCounter();
  if (changeCount === before || pastebay.formats().length > 0) {
    throw new CliError(EXIT.FAILURE, 'the pasteboard could not be cleared');
  }
  if (context.json) context.printJson({ changeCount });
  else context.print(`Cleared the pasteboard (change count ${changeCount}).`);
  return EXIT.OK;
}

function runAction(context) {
  const [action = 'formats', ...args] = context.positionals;
  if (context.options.hex && action !== 'read') throw usageError('--hex goes with "clipboard read"');
  if (context.options.raw && action !== 'read') throw usageError('--raw goes with "clipboard read"');
  if (context.options.raw && context.options.hex) throw usageError('--raw and --hex exclude each other');
  if (context.options.format !== undefined && action !== 'write') throw usageError('--format goes with "clipboard write"');
  switch (action) {
    case 'formats':
      positionals(args, { min: 0, max: 0, usage: 'quorvel clipboard formats' });
      return formats(context, context.pastebay());
    case 'read':
      positionals(args, { min: 1, max: 1, usage: 'quorvel clipboard read <format> [--hex | --raw]' });
      return read(context, context.pastebay(), args[0]);
    case 'write':
      positionals(args, { min: 0, max: 1, usage: 'quorvel clipboard write [--format FORMAT] [<text>]' });
      return write(context, args);
    case 'clear':
      positionals(args, { min: 0, max: 0, usage: 'quorvel clipboard clear' });
      return clear(context, context.pastebay());
    default:
      throw usageError(`unknown clipboard action ${quoted(action)}; expected formats, read, write or clear`);
  }
}

module.exports = {
  summary: 'the general pasteboard: formats, read one, write text, clear',
  usage: 'quorvel clipboard [formats] | read <format> [--hex | --raw] | write [--format FORMAT] [<text>] | clear  [--json]',
  help: `  quorvel clipboard [formats]       the formats held, with their sizes, and
                                    the change count
  quorvel clipboard read <format>   one format's bytes: as they are into a pipe
                                    or file; on a terminal as text, with
                                    control characters escaped, and refused
                                    when they are binary or hold escape
                                    sequences
    --hex                           as a hexadecimal dump instead
    --raw                           as they are, even to a terminal
  quorvel clipboard write [<text>]  replaces the contents with the text (read
                                    from standard input when not given)
    --format FORMAT                 the format to write (default ${PLAIN_TEXT};
                                    on Linux ${LINUX_TEXT})
  quorvel clipboard clear           empties the pasteboard

On Linux a write outlives the tool: a process of its own (printed, "keeper"
with --json) serves the contents until another application takes the
clipboard, then exits. The tool reports a write only once that process
serves it.

With --json: { changeCount, formats: [{ format, bytes }] }; { format, bytes,
encoding, data }, where data holds the bytes exactly: encoding "utf8" when
they are UTF-8 text, else "base64" ("hex" with --hex); { format, bytes,
changeCount } (and keeper, its process id, on Linux); { changeCount }.
Exits 1 when a write or clear did not take, 5 when there is no pasteboard
this process can reach, 6 when the pasteboard holds no such format.`,
  options: { hex: { type: 'boolean' }, raw: { type: 'boolean' }, format: { type: 'string' } },
  async run(context) {
    try {
      return await runAction(context);
    } catch (error) {
      // Pastebay's documented states of having no pasteboard: said in one line.
      if (!(error instanceof CliError) && UNAVAILABLE.includes(error?.message)) {
        throw new CliError(EXIT.NOT_SUPPORTED, `the pasteboard cannot be used here: ${error.message}`);
      }
      throw error;
    }
  },
};
