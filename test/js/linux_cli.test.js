'use strict';
// The quorvel tool on the real Linux desktop, in a private session: clipboard
// writes that outlive the tool and end when another application copies,
// clears that say whether they took, and watch ending with its reader.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { spawn, spawnSync } = require('node:child_process');
const { useLinuxSession } = require('./helpers/desktop_session');
const { missingProgramsReason } = require('./helpers/programs');
const { waitFor, settleWithin } = require('./helpers/wait_for');
const { bin } = require('./helpers/cli');
const { xclipCopy, xclipPaste } = require('./helpers/xclip');

const session = useLinuxSession();
const skip = session.skip || missingProgramsReason(['xclip']);

// The tool's environment: this machine, whatever the caller's says; a name
// given as undefined is left out.
function toolEnv(extra = {}) {
  const env = { ...process.env, ...extra };
  delete env.QUORVEL_PLATFORM;
  for (const [name, value] of Object.entries(env)) if (value === undefined) delete env[name];
  return env;
}

// Runs the tool to its end; { status, stdout, stderr }.
function quorvel(args, { env = toolEnv(), input } = {}) {
  const result = spawnSync(process.execPath, [bin, ...args], { env, input, encoding: 'utf8', timeout: 60000 });
  assert.equal(result.error, undefined, `quorvel ${args.join(' ')}: ${result.error}`);
  return result;
}

// What xclip gets for `type`, as text, or null when it is not offered.
const xclipText = (type) => xclipPaste(type, { encoding: 'utf8' });

// Whether process `pid` still runs (a zombie, not yet reaped, does not).
function running(pid) {
  try {
    return !/^\d+ \(.*\) Z /.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

// Keepers this file's writes started, stopped at the end if still running.
const keepers = new Set();
test.after(() => {
  for (const pid of keepers) if (running(pid)) process.kill(pid, 'SIGKILL');
});

function writeJson(args, options) {
  const result = quorvel(['clipboard', 'write', '--json', ...args], options);
  assert.equal(result.status, 0, result.stderr);
  const answer = JSON.parse(result.stdout);
  keepers.add(answer.keeper);
  return answer;
}

test('a write outlives the tool, in the platform text name, and its keeper ends when another application copies', { skip }, async () => {
  const result = quorvel(['clipboard', 'write', 'hello from quorvel']);
  assert.equal(result.status, 0, result.stderr);
  const match = /^Wrote 18 bytes as "UTF8_STRING" \(change count \d+\); process (\d+) serves them until another application takes the clipboard\.\n$/.exec(result.stdout);
  assert.ok(match, result.stdout);
  const keeper = Number(match[1]);
  keepers.add(keeper);
  // The tool has exited; the text is still there for other applications.
  assert.equal(xclipText(), 'hello from quorvel');
  assert.ok(running(keeper), 'the keeper serves the clipboard');

  await xclipCopy('UTF8_STRING', 'from xclip');
  await waitFor(() => !running(keeper), { timeoutMs: 20000, what: 'the keeper to end once xclip took the clipboard' });
  assert.equal(xclipText(), 'from xclip');
});

test('a later write replaces the earlier keeper; --format and standard input', { skip }, async () => {
  const first = writeJson(['first']);
  const second = writeJson(['--format', 'public.html'], { input: '<b>second</b>' });
  assert.deepEqual({ ...second, keeper: 0 }, { format: 'public.html', bytes: 13, changeCount: second.changeCount, keeper: 0 });
  await waitFor(() => !running(first.keeper), { timeoutMs: 20000, what: 'the first keeper to end' });
  // A Mac name reaches other applications under its X target.
  assert.equal(xclipText('text/html'), '<b>second</b>');
  assert.equal(xclipText('public.html'), '<b>second</b>');
  assert.ok(running(second.keeper));
});

test('a write that does not take fails plainly and leaves the previous copy in place', { skip }, async () => {
  await xclipCopy('text/plain', 'their copy');
  const cases = [
    // X names a format in at most 65535 bytes.
    { args: ['--format', 'f'.repeat(65536), 'x'], env: toolEnv(), message: /The pasteboard did not take the contents/ },
  ];
  for (const { args, env, message } of cases) {
    const result = quorvel(['clipboard', 'write', ...args], { env });
    assert.equal(result.status, 1, result.stderr);
    assert.equal(result.stdout, '');
    assert.match(result.stderr, /^quorvel: the pasteboard declared "[^\n]*" but did not keep the 1 bytes written: /);
    assert.match(result.stderr, message);
    assert.equal(xclipText('text/plain'), 'their copy');
  }
  // No X server at all: no pasteboard here, said as such.
  const noServer = quorvel(['clipboard', 'write', 'x'], { env: toolEnv({ DISPLAY: undefined }) });
  assert.equal(noServer.status, 5, noServer.stderr);
  assert.equal(noServer.stderr, 'quorvel: the pasteboard cannot be used here: no clipboard service this process can reach\n');
  assert.equal(xclipText('text/plain'), 'their copy');
});

test('clear empties the clipboard for good, ends the keeper, and says when it could not', { skip }, async () => {
  const { keeper } = writeJson(['to be cleared']);
  const result = quorvel(['clipboard', 'clear']);
  assert.equal(result.status, 0, result.stderr);
  assert.match(result.stdout, /^Cleared the pasteboard \(change count \d+\)\.\n$/);
  await waitFor(() => !running(keeper), { timeoutMs: 20000, what: 'the keeper to end at the clear' });
  assert.equal(xclipText(), null);

  const noServer = quorvel(['clipboard', 'clear'], { env: toolEnv({ DISPLAY: undefined }) });
  assert.equal(noServer.status, 5);
  assert.equal(noServer.stderr, 'quorvel: the pasteboard cannot be used here: no clipboard service this process can reach\n');
});

test('watch --json | head -1 ends as soon as head has its line, on a quiet machine', { skip }, async () => {
  const shell = spawn('bash', ['-c', `"${process.execPath}" "${bin}" watch --json | head -1; echo "watch exited \${PIPESTATUS[0]}" >&2`], {
    env: toolEnv(),
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  shell.stdout.on('data', (chunk) => (stdout += chunk));
  shell.stderr.on('data', (chunk) => (stderr += chunk));
  try {
    // Nothing plays or records in the session: without the reader's going
    // away noticed, watch would wait for an audio change that never comes.
    const code = await settleWithin(new Promise((resolve) => shell.on('exit', resolve)), {
      timeoutMs: 20000,
      what: 'watch to end after head took its line',
    });
    assert.equal(code, 0);
    assert.deepEqual(JSON.parse(stdout).activity, []);
    assert.equal(stderr, 'watch exited 0\n');
  } finally {
    if (shell.exitCode === null) shell.kill('SIGKILL');
  }
});
