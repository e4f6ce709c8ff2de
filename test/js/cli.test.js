'use strict';
// The quorvel tool, each command run as a process against machine
// descriptions: output (human and --json) and exit code.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { writeMachines, runCli, withoutNotice } = require('./helpers/cli');
const { spawnSync } = require('node:child_process');

const DESK = {
  processes: [
    { pid: 4242, bundleId: 'com.example.confero', input: true, output: true },
    { pid: 3131, bundleId: 'com.example.wavebrowser', output: true },
    { pid: 2147483649, bundleId: 'com.example.high', output: true },
    { pid: 77, bundleId: 'com.example.idle' },
  ],
  applications: [
    {
      pid: 4242,
      bundleId: 'com.example.confero',
      name: 'Confero',
      windows: [
        { title: 'Confero', children: [{ role: 'AXButton', title: 'New' }] },
        {
          title: 'Meeting: Sync',
          url: 'https://meet.example/sync',
          position: [0, 0],
          size: [1280, 800],
          children: [
            { role: 'AXButton', title: 'Leave', identifier: 'leave', position: [10, 10], size: [80, 30] },
            { role: 'AXGroup', description: 'Call controls', children: [{ role: 'AXStaticText', value: 'Ana' }] },
          ],
        },
      ],
    },
    { pid: 3131, bundleId: 'com.example.wavebrowser', windows: [{ title: 'Tab \u001b[31mred' }] },
  ],
  accessibility: { trusted: true },
  screenCapture: { allowedOnRequest: true },
  consent: { answers: { systemAudio: 'allowed' } },
  pasteboard: {
    items: [
      { format: 'public.utf8-plain-text', text: 'hello\n' },
      { format: 'public.html', text: '<b>hello</b>' },
      { format: 'bin', hex: '00ff10' },
      { format: 'escapes', text: 'red \u001b[31malert\u0007\n' },
    ],
    changeCount: 41,
    refusedFormats: ['public.png'],
  },
  screenLock: { status: 0 },
};

const LOCKED_DOWN = {
  processListSupported: false,
  processes: [{ pid: 5, input: true }],
  applications: [{ pid: 5, bundleId: 'com.example.five', windows: [{ title: 'Five' }] }],
  consent: { requests: { mode: 'never' } },
  screenLock: { status: 5 },
};

const HELD = { consent: { requests: { mode: 'held' } } };

// A browser that captures through a child helper and plays through one the system started for it.
const HELPERS = {
  processes: [
    { pid: 700, parentPid: 500, input: true },
    { pid: 701, responsiblePid: 500, output: true },
  ],
  applications: [{ pid: 500, bundleId: 'com.example.browser', windows: [{ title: 'Call - Browser' }] }],
  accessibility: { trusted: true },
};

const { files } = writeMachines({
  desk: DESK,
  lockedDown: LOCKED_DOWN,
  held: HELD,
  helpers: HELPERS,
  badField: { processes: [{ pid: 'x' }] },
  notJson: '{ processes: }',
});

const DESK_TREE = [
  {
    title: 'Meeting: Sync',
    frame: [0, 0, 1280, 800],
    nodes: [
      { depth: 0, role: 'AXButton', title: 'Leave', identifier: 'leave', frame: [10, 10, 80, 30] },
      { depth: 0, role: 'AXGroup', name: 'Call controls' },
      { depth: 1, role: 'AXStaticText', value: 'Ana' },
    ],
  },
  { title: 'Confero', nodes: [{ depth: 0, role: 'AXButton', title: 'New' }] },
];

// Runs each case; `stdout` may be a string (exact), a RegExp or a function of the output.
async function check(cases) {
  for (const { args, machine, input, env, status, stdout = '', stderr = '' } of cases) {
    const fullArgs = machine ? [...args, '--machine', files[machine]] : args;
    const label = `quorvel ${fullArgs.join(' ')}`;
    const result = await runCli(fullArgs, { input, env });
    // Human output on the simulated machine carries its notice (tested on its own).
    if (!fullArgs.includes('--json')) result.stderr = withoutNotice(result.stderr);
    assert.equal(result.status, status, `${label}\n${result.stderr}`);
    for (const [name, expected, actual] of [['stdout', stdout, result.stdout], ['stderr', stderr, result.stderr]]) {
      if (typeof expected === 'string') assert.equal(actual, expected, `${label}: ${name}`);
      else if (expected instanceof RegExp) assert.match(actual, expected, `${label}: ${name}`);
      else expected(actual, `${label}: ${name}`);
    }
  }
}

const json = (expected) => (actual, label) => assert.deepEqual(JSON.parse(actual), expected, label);

test('snapshot: a table or the module\'s array; exit 5 without a process list', () =>
  check([
    {
      args: ['snapshot'],
      machine: 'desk',
      status: 0,
      stdout:
        'PID         INPUT  OUTPUT  PROCESS\n' +
        '3131        no     yes     com.example.wavebrowser\n' +
        '4242        yes    yes     com.example.confero\n' +
        '2147483649  no     yes     com.example.high\n',
    },
    {
      args: ['snapshot', '--json'],
      machine: 'desk',
      status: 0,
      stdout: json([
        { processId: 3131, processName: 'com.example.wavebrowser', inputActive: false, outputActive: true },
        { processId: 4242, processName: 'com.example.confero', inputActive: true, outputActive: true },
        { processId: 2147483649, processName: 'com.example.high', inputActive: false, outputActive: true },
      ]),
    },
    { args: ['snapshot'], status: 0, stdout: 'No process is using audio input or output.\n' },
    {
      args: ['snapshot'],
      machine: 'lockedDown',
      status: 5,
      // Not "nobody uses audio": why nothing can be said.
      stdout: '',
      stderr: 'quorvel: audio activity cannot be read here: this macOS has no audio process list (macOS 14.2 and later have one) (no-process-list)\n',
    },
    { args: ['snapshot', '--json'], machine: 'lockedDown', status: 5, stdout: '[]\n', stderr: /no audio process list/ },
  ]));

test('apps and windows: tables, JSON, and exit 4 without accessibility access', () =>
  check([
    {
      args: ['apps'],
      machine: 'desk',
      status: 0,
      stdout: 'PID   PROCESS\n4242  com.example.confero\n3131  com.example.wavebrowser\n',
    },
    {
      args: ['apps', '--json'],
      machine: 'desk',
      status: 0,
      stdout: json([
        { processId: 4242, processName: 'com.example.confero' },
        { processId: 3131, processName: 'com.example.wavebrowser' },
      ]),
    },
    { args: ['apps'], status: 0, stdout: 'No regular application is running.\n' },
    {
      args: ['windows', '4242', '3131'],
      machine: 'desk',
      status: 0,
      // A title's control characters are shown escaped, never sent to the terminal.
      stdout:
        'PID   TITLE              URL\n' +
        '3131  Tab \\u001b[31mred\n' +
        '4242  Confero\n' +
        '4242  Meeting: Sync      https://meet.example/sync\n',
    },
    {
      args: ['windows', '--json', '4242'],
      machine: 'desk',
      status: 0,
      stdout: json([
        { processId: 4242, title: 'Confero' },
        { processId: 4242, title: 'Meeting: Sync', url: 'https://meet.example/sync' },
      ]),
    },
    { args: ['windows', '9'], machine: 'desk', status: 0, stdout: 'No windows.\nProcess 9 is no running application.\n' },
    {
      // A helper has no windows of its own: the tool names its application.
      args: ['windows', '700', '701', '9', '500'],
      machine: 'helpers',
      status: 0,
      stdout:
        'PID  TITLE           URL\n' +
        '500  Call - Browser\n' +
        'Process 700 belongs to com.example.browser (500), whose windows are not listed here.\n' +
        'Process 701 belongs to com.example.browser (500), whose windows are not listed here.\n' +
        'Process 9 is no running application.\n',
    },
    { args: ['windows', '--json', '700'], machine: 'helpers', status: 0, stdout: '[]\n' },
    {
      args: ['windows', '5'],
      machine: 'lockedDown',
      status: 4,
      stderr:
        'quorvel: window titles need accessibility access, which this process does not have (see "quorvel permissions")\n',
    },
    { args: ['windows', '5', '--json'], machine: 'lockedDown', status: 4, stdout: 'null\n', stderr: /accessibility access/ },
    { args: ['windows'], status: 2, stderr: /^quorvel: missing argument: quorvel windows <pid\.\.\.>/ },
    {
      args: ['windows', '12', '-1x'],
      status: 2,
      stderr: /^quorvel: unknown option "-1"\n/,
    },
    {
      args: ['windows', '4294967296'],
      status: 2,
      stderr: /^quorvel: process id must be an integer from 0 to 4294967295, not "4294967296"\n/,
    },
  ]));

test('tree: an indented tree with the options, or the module\'s windows as JSON', () =>
  check([
    {
      args: ['tree', '4242', '--values', '--expand', 'Meeting'],
      machine: 'desk',
      status: 0,
      stdout:
        'window "Meeting: Sync" [0, 0, 1280, 800]\n' +
        '  AXButton title="Leave" identifier="leave" [10, 10, 80, 30]\n' +
        '  AXGroup name="Call controls"\n' +
        '    AXStaticText value="Ana"\n' +
        'window "Confero"\n' +
        '  AXButton title="New"\n',
    },
    { args: ['tree', '4242', '--values', '--expand', 'Meeting', '--json'], machine: 'desk', status: 0, stdout: json(DESK_TREE) },
    {
      // No values unless asked; without --expand every window is read one level deep.
      args: ['tree', '4242', '--json'],
      machine: 'desk',
      status: 0,
      stdout: json([
        { title: 'Confero', nodes: [{ depth: 0, role: 'AXButton', title: 'New' }] },
        { ...DESK_TREE[0], nodes: DESK_TREE[0].nodes.slice(0, 2) },
      ]),
    },
    {
      args: ['tree', '4242', '--expand', 'Meeting', '--max-nodes', '2'],
      machine: 'desk',
      status: 0,
      stdout: 'window "Meeting: Sync" [0, 0, 1280, 800]\n  AXButton title="Leave" identifier="leave" [10, 10, 80, 30]\n  AXGroup name="Call controls"\n',
    },
    {
      args: ['tree', '4242', '--expand', 'Meeting', '--expand', 'Conf', '--max-depth', '0', '--values'],
      machine: 'desk',
      status: 0,
      // Both windows expanded: they keep their order, each read to depth 0.
      stdout:
        'window "Confero"\n  AXButton title="New"\n' +
        'window "Meeting: Sync" [0, 0, 1280, 800]\n' +
        '  AXButton title="Leave" identifier="leave" [10, 10, 80, 30]\n  AXGroup name="Call controls"\n',
    },
    { args: ['tree', '9'], machine: 'desk', status: 0, stdout: 'No windows.\nProcess 9 is no running application.\n' },
    {
      args: ['tree', '700'],
      machine: 'helpers',
      status: 0,
      stdout: 'No windows.\nProcess 700 belongs to com.example.browser (500), whose windows are not listed here.\n',
    },
    { args: ['tree', '5'], machine: 'lockedDown', status: 4, stderr: /accessibility access/ },
    { args: ['tree', '5', '--json'], machine: 'lockedDown', status: 4, stdout: 'null\n', stderr: /accessibility access/ },
    { args: ['tree', '1', '2'], status: 2, stderr: /^quorvel: unexpected argument "2"/ },
    { args: ['tree', '1', '--max-depth', '2.5'], status: 2, stderr: /^quorvel: --max-depth must be a whole number, not "2.5"/ },
    { args: ['tree', '1', '--max-nodes'], status: 2, stderr: /^quorvel: --max-nodes needs a value\n/ },
    // Above the module's caps: read at the cap, and said so (on standard
    // error, so that --json stays the module's own answer).
    {
      args: ['tree', '4242', '--values', '--expand', 'Meeting', '--max-depth', '99', '--max-nodes', '5001', '--json'],
      machine: 'desk',
      status: 0,
      stdout: json(DESK_TREE),
      stderr:
        'quorvel: --max-depth 99 is above the most the tree reads, 32: reading 32\n' +
        'quorvel: --max-nodes 5001 is above the most the tree reads, 5000: reading 5000\n',
    },
    {
      args: ['tree', '4242', '--values', '--expand', 'Meeting', '--max-depth', '32', '--max-nodes', '5000', '--json'],
      machine: 'desk',
      status: 0,
      stdout: json(DESK_TREE),
    },
  ]));

test('permissions: all three, one, and requests with their answers', () =>
  check([
    {
      args: ['permissions'],
      machine: 'desk',
      status: 0,
      stdout: 'PERMISSION       STATUS\nsystemAudio      granted\nscreenRecording  not-determined\naccessibility    granted\n',
    },
    {
      args: ['permissions', '--json'],
      machine: 'lockedDown',
      status: 0,
      // A system without process objects has no system-audio consent.
      stdout: json({ systemAudio: 'unknown', screenRecording: 'not-determined', accessibility: 'not-determined' }),
    },
    { args: ['permissions', 'accessibility'], machine: 'desk', status: 0, stdout: 'accessibility: granted\n' },
    {
      args: ['permissions', 'screenRecording', '--json'],
      machine: 'desk',
      status: 4,
      stdout: json({ kind: 'screenRecording', status: 'not-determined' }),
    },
    // The simulated user allows screen recording when asked, but as on a Mac the
    // request answers before the user does, and the grant shows only after a relaunch.
    {
      args: ['permissions', 'request', 'screenRecording'],
      machine: 'desk',
      status: 4,
      stdout:
        'screenRecording: not-determined\nNote: on a Mac, a screen-recording grant shows only after the application ' +
        'is quit and started again; ask for the status after the relaunch.\n',
    },
    // Scripts get the module's answer alone.
    {
      args: ['permissions', 'request', 'screenRecording', '--json'],
      machine: 'desk',
      status: 4,
      stdout: json({ kind: 'screenRecording', status: 'not-determined' }),
    },
    // A granted request needs no note.
    { args: ['permissions', 'request', 'accessibility'], machine: 'desk', status: 0, stdout: 'accessibility: granted\n' },
    // The consent service drops the request: "unknown", not granted.
    {
      args: ['permissions', 'request', 'systemAudio', '--json'],
      machine: 'lockedDown',
      status: 4,
      stdout: json({ kind: 'systemAudio', status: 'unknown' }),
    },
    // The service holds the request and nobody answers.
    {
      args: ['permissions', 'request', 'systemAudio', '--timeout', '0.2', '--json'],
      machine: 'held',
      status: 8,
      stdout: json({ kind: 'systemAudio', status: null }),
      stderr: 'quorvel: no answer to the systemAudio request within 0.2 s\n',
    },
    {
      args: ['permissions', 'camera'],
      status: 2,
      stderr: /^quorvel: unknown permission "camera"; expected one of: systemAudio, screenRecording, accessibility\n/,
    },
    { args: ['permissions', 'request'], status: 2, stderr: /^quorvel: missing argument/ },
    { args: ['permissions', 'request', 'Accessibility'], status: 2, stderr: /unknown permission "Accessibility"/ },
    { args: ['permissions', '--timeout', '1'], status: 2, stderr: /^quorvel: --timeout goes with "permissions request"\n/ },
    {
      args: ['permissions', 'request', 'accessibility', '--timeout', 'soon'],
      status: 2,
      stderr: /^quorvel: --timeout must be a number of seconds >= 0, not "soon"/,
    },
  ]));

test('clipboard: formats, read as text or hex, write text, clear', () =>
  check([
    {
      args: ['clipboard'],
      machine: 'desk',
      status: 0,
      // A Mac lists legacy aliases beside well-known types.
      stdout:
        'Change count 41\nFORMAT                      BYTES\npublic.utf8-plain-text      6\nNSStringPboardType          6\n' +
        'public.html                 12\nApple HTML pasteboard type  12\nbin                         3\n' +
        'escapes                     16\n',
    },
    {
      args: ['clipboard', 'formats', '--json'],
      machine: 'desk',
      status: 0,
      stdout: json({
        changeCount: 41,
        formats: [
          { format: 'public.utf8-plain-text', bytes: 6 },
          { format: 'NSStringPboardType', bytes: 6 },
          { format: 'public.html', bytes: 12 },
          { format: 'Apple HTML pasteboard type', bytes: 12 },
          { format: 'bin', bytes: 3 },
          { format: 'escapes', bytes: 16 },
        ],
      }),
    },
    { args: ['clipboard'], status: 0, stdout: 'The pasteboard is empty (change count 0).\n' },
    { args: ['clipboard', 'read', 'public.utf8-plain-text'], machine: 'desk', status: 0, stdout: 'hello\n' },
    {
      args: ['clipboard', 'read', 'bin', '--hex'],
      machine: 'desk',
      status: 0,
      stdout: `00000000  00 ff 10${' '.repeat(47 - 8)}  |...|\n`,
    },
    {
      args: ['clipboard', 'read', 'public.html', '--json'],
      machine: 'desk',
      status: 0,
      stdout: json({ format: 'public.html', bytes: 12, encoding: 'utf8', data: '<b>hello</b>' }),
    },
    {
      args: ['clipboard', 'read', 'bin', '--json', '--hex'],
      machine: 'desk',
      status: 0,
      stdout: json({ format: 'bin', bytes: 3, encoding: 'hex', data: '00ff10' }),
    },
    // Bytes that are not UTF-8 travel as base64, exactly.
    {
      args: ['clipboard', 'read', 'bin', '--json'],
      machine: 'desk',
      status: 0,
      stdout: json({ format: 'bin', bytes: 3, encoding: 'base64', data: Buffer.from([0, 0xff, 0x10]).toString('base64') }),
    },
    // Into a pipe the bytes go as they are, control bytes included.
    { args: ['clipboard', 'read', 'escapes'], machine: 'desk', status: 0, stdout: 'red \u001b[31malert\u0007\n' },
    {
      args: ['clipboard', 'read', 'public.rtf'],
      machine: 'desk',
      status: 6,
      stderr: 'quorvel: the pasteboard holds no format "public.rtf"\n',
    },
    {
      args: ['clipboard', 'write', 'hi there'],
      machine: 'desk',
      status: 0,
      stdout: 'Wrote 8 bytes as "public.utf8-plain-text" (change count 42).\n',
    },
    {
      args: ['clipboard', 'write', '--format', 'public.html', '--json'],
      machine: 'desk',
      input: '<i>caf\u00e9</i>',
      status: 0,
      stdout: json({ format: 'public.html', bytes: 12, changeCount: 42 }),
    },
    {
      args: ['clipboard', 'write', '--format', 'public.png', 'x'],
      machine: 'desk',
      status: 1,
      stderr: 'quorvel: the pasteboard declared "public.png" but did not keep the 1 bytes written\n',
    },
    { args: ['clipboard', 'clear'], machine: 'desk', status: 0, stdout: 'Cleared the pasteboard (change count 42).\n' },
    { args: ['clipboard', 'clear', '--json'], machine: 'desk', status: 0, stdout: json({ changeCount: 42 }) },
    { args: ['clipboard', 'paste'], status: 2, stderr: /^quorvel: unknown clipboard action "paste"/ },
    { args: ['clipboard', 'read'], status: 2, stderr: /^quorvel: missing argument: quorvel clipboard read <format>/ },
    { args: ['clipboard', 'write', '--hex', 'x'], status: 2, stderr: /^quorvel: --hex goes with "clipboard read"\n/ },
    { args: ['clipboard', 'clear', '--raw'], status: 2, stderr: /^quorvel: --raw goes with "clipboard read"\n/ },
    { args: ['clipboard', 'read', 'x', '--raw', '--hex'], status: 2, stderr: /^quorvel: --raw and --hex exclude each other\n/ },
    { args: ['clipboard', 'write', '--format', '', 'x'], status: 2, stderr: /^quorvel: --format must not be empty\n/ },
  ]));

test('lock: runs duskgate and reports its status', async () => {
  const log = path.join(path.dirname(files.desk), 'locks.log');
  const env = { MACSIM_LOCK_SCREEN_LOG: log };
  await check([
    { args: ['lock'], machine: 'desk', env, status: 0, stdout: 'The screen is locked.\n' },
    { args: ['lock', '--json'], machine: 'desk', env, status: 0, stdout: json({ status: 0 }) },
    {
      args: ['lock'],
      machine: 'lockedDown',
      env,
      status: 7,
      // With what duskgate tried and what it answered.
      stderr: 'quorvel: the screen lock failed with status 5: SACLockScreenImmediate: refused with status 5\n',
    },
    {
      args: ['lock', '--json'],
      machine: 'lockedDown',
      env,
      status: 7,
      stdout: json({ status: 5 }),
      stderr: /status 5/,
    },
    // Without a description, duskgate's own environment decides.
    { args: ['lock', '--json'], env: { ...env, MACSIM_LOCK_SCREEN_STATUS: '3' }, status: 7, stdout: json({ status: 3 }), stderr: /status 3/ },
    // A Mac without the login framework: duskgate's own status, and why.
    {
      args: ['lock'],
      env: { ...env, MACSIM_LOGIN_FRAMEWORK: 'absent' },
      status: 7,
      stderr: 'quorvel: the screen lock failed with status 2: login framework: not there\n',
    },
  ]);
  assert.equal(fs.readFileSync(log, 'utf8').split('\n').filter(Boolean).length, 5, 'one lock per run, none without the framework');
});

test('help for the tool and for each command; usage errors exit 2 with one hint', async () => {
  const commands = ['watch', 'snapshot', 'permissions', 'apps', 'windows', 'tree', 'clipboard', 'lock'];
  await check([
    {
      args: ['--help'],
      status: 0,
      stdout: (out) => {
        assert.match(out, /^Usage: quorvel <command> \[options\]\n/);
        for (const name of commands) assert.match(out, new RegExp(`\\n  ${name} +\\S`), name);
        assert.equal(out.match(/Exit codes:\n  0  success\n/g)?.length, 1, 'the exit-code table, once');
        assert.match(out, /"quorvel --version" for the version/);
        assert.match(out, /\nCtrl-C \(SIGINT\) and SIGTERM end watch with 0; any other command ends at once,\n/);
      },
    },
    { args: ['help'], status: 0, stdout: /^Usage: quorvel <command>/ },
    ...commands.map((name) => ({
      args: [name, '--help'],
      status: 0,
      stdout: (out, label) => {
        assert.ok(out.startsWith(`Usage: quorvel ${name}`), label);
        assert.match(out, /--machine FILE/, label);
        // The exit codes live in the main help only.
        assert.doesNotMatch(out, /\n  8  timed out/, label);
        assert.match(out, /\nExit codes: see "quorvel --help"\.\n$/, label);
      },
    })),
    { args: ['help', 'tree'], status: 0, stdout: /^Usage: quorvel tree <pid>/ },
    { args: [], status: 2, stderr: 'quorvel: a command is needed\nRun "quorvel --help" for usage.\n' },
    { args: ['frobnicate'], status: 2, stderr: 'quorvel: unknown command "frobnicate"\nRun "quorvel --help" for usage.\n' },
    {
      args: ['snapshot', '--bogus'],
      status: 2,
      stderr: 'quorvel: unknown option "--bogus"\nRun "quorvel snapshot --help" for usage.\n',
    },
    // The parser's own complaints, said as the tool's.
    {
      args: ['snapshot', '--json=yes'],
      status: 2,
      stderr: 'quorvel: --json takes no value\nRun "quorvel snapshot --help" for usage.\n',
    },
    { args: ['snapshot', '--help=me'], status: 2, stderr: /^quorvel: --help takes no value\n/ },
    {
      args: ['watch', '--count'],
      status: 2,
      stderr: 'quorvel: --count needs a value\nRun "quorvel watch --help" for usage.\n',
    },
    {
      args: ['snapshot', 'extra'],
      status: 2,
      stderr: 'quorvel: unexpected argument "extra": quorvel snapshot [--json]\nRun "quorvel snapshot --help" for usage.\n',
    },
    {
      args: ['clipboard', 'paste'],
      status: 2,
      stderr: /^quorvel: unknown clipboard action "paste"; [^\n]*\nRun "quorvel clipboard --help" for usage\.\n$/,
    },
    { args: ['--version'], status: 0, stdout: `${require('../../package.json').version}\n` },
  ]);
});

test('--machine: a bad description exits 3 naming the file and the field', () =>
  check([
    {
      args: ['snapshot'],
      machine: 'badField',
      status: 3,
      stderr: `quorvel: ${files.badField}: processes[0].pid: expected an unsigned 32-bit integer\n`,
    },
    { args: ['apps'], machine: 'notJson', status: 3, stderr: new RegExp(`^quorvel: .*notJson\\.json: not valid JSON \\(`) },
    {
      args: ['apps', '--machine', path.join(path.dirname(files.desk), 'absent.json')],
      status: 3,
      stderr: `quorvel: ${path.join(path.dirname(files.desk), 'absent.json')}: cannot read the file (ENOENT)\n`,
    },
    { args: ['apps', '--machine'], status: 2, stderr: /^quorvel: --machine needs a value\n/ },
  ]));

// Escapes a text's unsafe characters are expected to come out as.
const UNSAFE_TEXT = 'A\x1b[2J\x07\x85\x9b\x7f\u202e\u2066Z';
const UNSAFE_ESCAPED = 'A\\u001b[2J\\u0007\\u0085\\u009b\\u007f\\u202e\\u2066Z';

// No control character (but the line break), DEL, C1 or bidirectional mark.
function assertTerminalSafe(text, label) {
  // eslint-disable-next-line no-control-regex
  assert.doesNotMatch(text, /[\u0000-\u0009\u000b-\u001f\u007f-\u009f\u061c\u200e\u200f\u2028-\u202e\u2066-\u2069]/, label);
}

test('outside text is escaped on every error path', async () => {
  // Written as text: too deep for JSON.stringify itself.
  const deep = (levels) =>
    `{ "applications": [{ "pid": 1, "windows": [${'{ "title": "level", "children": ['.repeat(levels)}{}${']}'.repeat(levels)}] }] }`;
  const { files: hostile, dir } = writeMachines({
    unknownField: { processes: [{ pid: 1, [UNSAFE_TEXT]: true }] },
    jsonSnippet: `{ "processes": [ ${UNSAFE_TEXT} ] }`,
    [`name${UNSAFE_TEXT}`]: { processes: [{ pid: 'x' }] },
    deep: deep(5000),
  });
  const cases = [
    { args: ['snapshot', '--machine', hostile.unknownField], status: 3, expect: `processes[0].${UNSAFE_ESCAPED}: unknown field` },
    { args: ['snapshot', '--machine', hostile.jsonSnippet], status: 3, expect: 'not valid JSON' },
    { args: ['snapshot', '--machine', hostile[`name${UNSAFE_TEXT}`]], status: 3, expect: `name${UNSAFE_ESCAPED}.json: processes[0].pid` },
    { args: ['snapshot', '--machine', path.join(dir, `absent${UNSAFE_TEXT}`)], status: 3, expect: `absent${UNSAFE_ESCAPED}: cannot read` },
    { args: [UNSAFE_TEXT], status: 2, expect: `unknown command "${UNSAFE_ESCAPED}"` },
    { args: ['permissions', UNSAFE_TEXT], status: 2, expect: `unknown permission "${UNSAFE_ESCAPED}"` },
    { args: ['permissions', 'request', UNSAFE_TEXT], status: 2, expect: `unknown permission "${UNSAFE_ESCAPED}"` },
    { args: ['clipboard', UNSAFE_TEXT], status: 2, expect: `unknown clipboard action "${UNSAFE_ESCAPED}"` },
    { args: ['windows', UNSAFE_TEXT], status: 2, expect: `not "${UNSAFE_ESCAPED}"` },
    { args: ['snapshot', `--${UNSAFE_TEXT}`], status: 2, expect: UNSAFE_ESCAPED },
    // Deeper than the simulated machine takes: a bad description, not a crash.
    { args: ['snapshot', '--machine', hostile.deep], status: 3, expect: 'elements nested more than 256 levels deep' },
  ];
  for (const { args, status, expect } of cases) {
    const result = await runCli(args);
    const label = JSON.stringify(args);
    assert.equal(result.status, status, `${label}\n${result.stderr}`);
    assertTerminalSafe(result.stderr, label);
    assertTerminalSafe(result.stdout, label);
    assert.ok(result.stderr.includes(expect), `${label}: ${result.stderr}`);
  }
});

test('--json output escapes what JSON leaves raw, and stays the same JSON', async () => {
  const { files: machine } = writeMachines({
    unsafe: { applications: [{ pid: 7, bundleId: `com.example.${UNSAFE_TEXT}`, name: UNSAFE_TEXT }] },
  });
  const result = await runCli(['apps', '--json', '--machine', machine.unsafe]);
  assert.equal(result.status, 0, result.stderr);
  assertTerminalSafe(result.stdout, 'apps --json');
  assert.deepEqual(JSON.parse(result.stdout).map((app) => app.processName), [`com.example.${UNSAFE_TEXT}`]);
});

test('--machine reads regular files only, up to 16 MiB, with or without a byte order mark', async () => {
  const { files: machine, dir } = writeMachines({ desk: DESK });
  const withBom = path.join(dir, 'bom.json');
  fs.writeFileSync(withBom, `\ufeff${JSON.stringify(DESK)}`);
  const bom = await runCli(['apps', '--json', '--machine', withBom]);
  assert.equal(bom.status, 0, bom.stderr);
  const plain = await runCli(['apps', '--json', '--machine', machine.desk]);
  assert.equal(bom.stdout, plain.stdout);

  const huge = path.join(dir, 'huge.json');
  fs.writeFileSync(huge, '');
  fs.truncateSync(huge, 16 * 1024 * 1024 + 1);
  const fifo = path.join(dir, 'fifo');
  const made = spawnSync('mkfifo', [fifo]);
  const cases = [
    { file: '/dev/zero', expect: 'not a regular file' },
    { file: dir, expect: 'not a regular file' },
    { file: huge, expect: 'larger than 16 MiB' },
  ];
  if (made.status === 0) cases.push({ file: fifo, expect: 'not a regular file' });
  else if (process.env.CI === 'true') assert.fail('mkfifo is needed to test a FIFO');
  for (const { file, expect } of cases) {
    const result = await runCli(['snapshot', '--machine', file], { timeoutMs: 20000 });
    assert.equal(result.signal, null, `${file}: had to be killed`);
    assert.equal(result.status, 3, `${file}: ${result.stderr}`);
    assert.ok(result.stderr.includes(`cannot read the file (${expect})`), `${file}: ${result.stderr}`);
  }
});

test("the README's exit codes are the tool's own, word for word", () => {
  const { EXIT_CODE_HELP } = require('../../lib/cli/failures');
  const readme = fs.readFileSync(path.join(__dirname, '..', '..', 'README.md'), 'utf8');
  assert.ok(readme.includes(`\n${EXIT_CODE_HELP}\n`), 'README.md holds the exit-code table of "quorvel --help"');
});
