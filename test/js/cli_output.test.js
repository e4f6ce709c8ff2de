'use strict';
// How the quorvel tool behaves towards whoever reads it: a reader that goes
// away, the simulated machine's notice, terminals and clipboard bytes,
// moments of a timeline, and tables with wide characters.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { main } = require('../../lib/cli/main');
const { writeMachines, runCli, bin, SIMULATED_NOTICE } = require('./helpers/cli');

const MEETING = path.join(__dirname, '..', '..', 'examples', 'machines', 'meeting.json');

// Many small steps, so that lines keep coming after the reader has gone.
const BUSY = {
  processes: [{ pid: 1 }],
  timeline: Array.from({ length: 40 }, (_, i) => ({ afterMs: 25, process: { pid: 1, input: i % 2 === 0 } })),
};

const CLIPBOARD = {
  pasteboard: {
    items: [
      { format: 'text', text: 'caf\u00e9\tbar\r\nline two' },
      { format: 'escapes', text: 'red \u001b[31malert' },
      { format: 'c1', text: 'csi \u009b31m' },
      { format: 'binary', hex: '00ff10' },
      { format: 'latin1', hex: '63616fe9' },
      { format: 'empty', text: '' },
    ],
  },
};

const WIDE = {
  accessibility: { trusted: true },
  applications: [
    {
      pid: 10,
      bundleId: 'com.example.zh',
      windows: [
        { title: '\u4f1a\u8bae: \u5468\u4f1a', url: 'https://meet.example/zh' },
        { title: 'Sync \u{1f469}\u200d\u{1f4bb} now', url: 'https://meet.example/e' },
        { title: 'Cafe\u0301', url: 'https://meet.example/c' },
        { title: 'plain', url: 'https://meet.example/p' },
      ],
    },
  ],
};

const { files } = writeMachines({ busy: BUSY, clipboard: CLIPBOARD, wide: WIDE });

test('a reader that goes away ends the tool quietly with exit 0', () => {
  const script = `"${process.execPath}" "${bin}" watch --json --machine "${files.busy}" | head -1; echo "tool exit $\{PIPESTATUS[0]}" >&2`;
  const result = spawnSync('bash', ['-c', script], { encoding: 'utf8', timeout: 60000 });
  assert.equal(result.status, 0);
  const lines = result.stdout.split('\n').filter(Boolean);
  assert.equal(lines.length, 1);
  assert.deepEqual(JSON.parse(lines[0]).activity, []);
  assert.equal(result.stderr, 'tool exit 0\n');
});

test('human output on the simulated machine says so once; JSON, help and usage errors do not', async () => {
  const cases = [
    { args: ['lock'], stdout: 'The screen is locked.\n', notice: true },
    { args: ['clipboard', 'write', 'hello'], stdout: /^Wrote 5 bytes/, notice: true },
    { args: ['apps', '--machine', MEETING], stdout: /^PID/, notice: true },
    { args: ['watch', '--at', '2000', '--machine', MEETING], stdout: /Z {2}3131 /, notice: true },
    { args: ['apps', '--json', '--machine', MEETING], stdout: /^\[/, notice: false },
    { args: ['snapshot', '--help'], stdout: /^Usage/, notice: false },
    { args: ['snapshot', 'extra'], stdout: '', notice: false },
  ];
  for (const { args, stdout, notice } of cases) {
    const result = await runCli(args);
    const label = args.join(' ');
    if (typeof stdout === 'string') assert.equal(result.stdout, stdout, label);
    else assert.match(result.stdout, stdout, label);
    const count = result.stderr.split(SIMULATED_NOTICE).length - 1;
    assert.equal(count, notice ? 1 : 0, `${label}: ${result.stderr}`);
  }
  assert.match(SIMULATED_NOTICE, /simulated macOS/);
});

test('on Linux the tool answers for this machine and says nothing of the simulated one', { skip: process.platform !== 'linux' && 'Linux only' }, async () => {
  // No display or audio server: the real modules answer with empty lists,
  // and the tool says why instead of showing them as this machine's state.
  const result = await runCli(['apps'], { env: { QUORVEL_PLATFORM: 'linux', DISPLAY: '', PULSE_SERVER: '/nonexistent' } });
  assert.equal(result.status, 5, result.stderr);
  assert.equal(result.stdout, '');
  assert.equal(result.stderr, 'quorvel: running applications cannot be read here: no display: DISPLAY is not set, so no X server is there to ask (no-display)\n');
  assert.equal(result.stderr.includes(SIMULATED_NOTICE), false, result.stderr);
});

// Runs the tool in this process with a standard output that says whether it
// is a terminal, and returns what was written.
async function runWithOutput(args, { isTTY }) {
  const out = [];
  const err = [];
  const sink = (list, tty) => ({ isTTY: tty, write: (chunk) => list.push(Buffer.from(chunk)) });
  const status = await main(args, { stdout: sink(out, isTTY), stderr: sink(err, false), env: process.env });
  return { status, stdout: Buffer.concat(out), stderr: Buffer.concat(err).toString('utf8').replace(`${SIMULATED_NOTICE}\n`, '') };
}

test('clipboard read on a terminal: text escaped, binary and escape sequences refused unless --raw', async () => {
  const read = (format, ...more) => ['clipboard', 'read', format, ...more, '--machine', files.clipboard];
  const refused = (format, what, bytes) =>
    `quorvel: "${format}" holds ${what} (${bytes} bytes), not sent to a terminal: use --hex, --raw or --json, or redirect the output\n`;
  const cases = [
    // Lines and tabs kept, a carriage return escaped, a final newline added.
    { args: read('text'), status: 0, stdout: 'caf\u00e9\tbar\\r\nline two\n' },
    { args: read('empty'), status: 0, stdout: '' },
    { args: read('escapes'), status: 1, stderr: refused('escapes', 'terminal escape sequences', 14) },
    { args: read('c1'), status: 1, stderr: refused('c1', 'terminal escape sequences', 9) },
    { args: read('binary'), status: 1, stderr: refused('binary', 'binary data', 3) },
    { args: read('latin1'), status: 1, stderr: refused('latin1', 'binary data', 4) },
    { args: read('binary', '--raw'), status: 0, stdout: Buffer.from('00ff10', 'hex') },
    { args: read('escapes', '--raw'), status: 0, stdout: 'red \u001b[31malert' },
    { args: read('binary', '--hex'), status: 0, stdout: `00000000  00 ff 10${' '.repeat(39)}  |...|\n` },
  ];
  for (const { args, status, stdout = '', stderr = '' } of cases) {
    const result = await runWithOutput(args, { isTTY: true });
    const label = args.join(' ');
    assert.equal(result.status, status, `${label}: ${result.stderr}`);
    assert.deepEqual(result.stdout, Buffer.isBuffer(stdout) ? stdout : Buffer.from(stdout), label);
    assert.equal(result.stderr, stderr, label);
  }
  // Not a terminal: the bytes as they are.
  const piped = await runWithOutput(read('escapes'), { isTTY: false });
  assert.equal(piped.status, 0);
  assert.equal(piped.stdout.toString('utf8'), 'red \u001b[31malert');
});

test('clipboard read --json carries every byte, and says how', async () => {
  for (const format of ['text', 'escapes', 'c1', 'binary', 'latin1', 'empty']) {
    const result = await runWithOutput(['clipboard', 'read', format, '--json', '--machine', files.clipboard], { isTTY: true });
    assert.equal(result.status, 0, format);
    const { encoding, data, bytes } = JSON.parse(result.stdout.toString('utf8'));
    const decoded = Buffer.from(data, encoding === 'utf8' ? 'utf8' : 'base64');
    const expected = require('../../lib/pastebay').read(format);
    assert.deepEqual(decoded, expected, format);
    assert.equal(bytes, expected.length, format);
    assert.equal(encoding, ['binary', 'latin1'].includes(format) ? 'base64' : 'utf8', format);
  }
});

test('--at shows the machine at a moment of its timeline', async () => {
  const confero = { processId: 4242, processName: 'com.example.confero', inputActive: true, outputActive: true };
  const music = { processId: 3131, processName: 'com.example.wavebrowser', inputActive: false, outputActive: true };
  const snapshotAt = async (at) => {
    const result = await runCli(['snapshot', '--json', '--at', at, '--machine', MEETING]);
    assert.equal(result.status, 0, result.stderr);
    return JSON.parse(result.stdout);
  };
  assert.deepEqual(await snapshotAt('0'), []);
  assert.deepEqual(await snapshotAt('400'), [music], 'a step is shown from its own moment on');
  assert.deepEqual(await snapshotAt('1500'), [music, confero]);
  assert.deepEqual(await snapshotAt('99999'), []);

  const windows = await runCli(['windows', '4242', '--at', '1500', '--machine', MEETING]);
  assert.equal(windows.status, 0, windows.stderr);
  assert.match(windows.stdout, /4242 {2}Meeting/);

  // watch starts from the moment and plays the rest of the timeline.
  const watch = await runCli(['watch', '--json', '--at', '1500', '--machine', MEETING]);
  assert.equal(watch.status, 0, watch.stderr);
  assert.deepEqual(
    watch.stdout.trim().split('\n').map((line) => JSON.parse(line).activity),
    [[music, confero], [music], []],
  );

  for (const [args, message] of [
    [['snapshot', '--at', '5'], '--at goes with --machine'],
    [['snapshot', '--at=-1', '--machine', MEETING], '--at must be a number of milliseconds >= 0, not "-1"'],
    [['snapshot', '--at', 'soon', '--machine', MEETING], '--at must be a number of milliseconds >= 0, not "soon"'],
  ]) {
    const result = await runCli(args);
    assert.equal(result.status, 2, args.join(' '));
    assert.equal(result.stderr, `quorvel: ${message}\nRun "quorvel snapshot --help" for usage.\n`);
  }
});

test('tables stay aligned with wide characters and combining marks', async () => {
  const result = await runCli(['windows', '10', '--machine', files.wide]);
  assert.equal(result.status, 0, result.stderr);
  // The title column is 11 terminal columns wide: "Sync", the two-column
  // emoji sequence and "now"; CJK characters take two, the accent none.
  const row = (pid, title, pad, url) => `${pid}${' '.repeat(5 - pid.length)}${title}${' '.repeat(pad + 2)}${url}`;
  assert.equal(
    result.stdout,
    [
      row('PID', 'TITLE', 6, 'URL'),
      row('10', '\u4f1a\u8bae: \u5468\u4f1a', 1, 'https://meet.example/zh'),
      row('10', 'Sync \u{1f469}\u200d\u{1f4bb} now', 0, 'https://meet.example/e'),
      row('10', 'Cafe\u0301', 7, 'https://meet.example/c'),
      row('10', 'plain', 6, 'https://meet.example/p'),
      '',
    ].join('\n'),
  );
});

// Output that cannot be written (a full disk, /dev/full) is a failure said in
// one line, whatever the command, never a stack trace or success.
test('output that cannot be written: one line and exit 1, for every command', { skip: !require('node:fs').existsSync('/dev/full') && 'needs /dev/full' }, () => {
  const fs = require('node:fs');
  const commands = [
    ['snapshot', '--machine', MEETING, '--at', '1500'],
    ['apps', '--machine', MEETING],
    ['windows', '4242', '--machine', MEETING, '--at', '1500'],
    ['tree', '4242', '--machine', MEETING, '--at', '1500'],
    ['permissions', '--machine', MEETING],
    ['clipboard', '--machine', MEETING],
    ['watch', '--machine', MEETING],
    ['--help'],
    ['--version'],
    ['snapshot', '--json', '--machine', MEETING],
  ];
  for (const args of commands) {
    const full = fs.openSync('/dev/full', 'w');
    try {
      const result = spawnSync(process.execPath, [bin, ...args], {
        stdio: ['ignore', full, 'pipe'],
        encoding: 'utf8',
        env: { ...process.env, QUORVEL_PLATFORM: 'macsim' },
        timeout: 60000,
      });
      const label = args.join(' ');
      assert.equal(result.status, 1, `${label}: ${result.stderr}`);
      const said = result.stderr.replace(`${SIMULATED_NOTICE}\n`, '');
      assert.match(said, /^quorvel: could not write the output: ENOSPC[^\n]*\n$/, label);
    } finally {
      fs.closeSync(full);
    }
  }
});

test('a negative number after an option is its value, refused as one', async () => {
  const cases = [
    [['tree', '4242', '--max-depth', '-1'], '--max-depth must be a whole number, not "-1"'],
    [['tree', '4242', '--max-nodes', '-20'], '--max-nodes must be a whole number, not "-20"'],
    [['snapshot', '--machine', MEETING, '--at', '-5'], '--at must be a number of milliseconds >= 0, not "-5"'],
  ];
  for (const [args, message] of cases) {
    const result = await runCli(args);
    assert.equal(result.status, 2, result.stderr);
    assert.ok(result.stderr.startsWith(`quorvel: ${message}\n`), result.stderr);
  }
});
