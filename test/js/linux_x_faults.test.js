'use strict';
// The Linux backend when X misbehaves: a hostile clipboard owner (a huge
// target list, data of the wrong kind, stalled and oversized INCR
// transfers), an X server that is killed and started again under a process
// that uses Pastebay, and an X server that is stopped (accepting, answering
// nothing).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');
const { spawn } = require('node:child_process');
const { useLinuxSession, programEnvironment } = require('./helpers/desktop_session');
const { waitFor, settleWithin } = require('./helpers/wait_for');
const { PYTHON } = require('./helpers/programs');

const session = useLinuxSession();
const root = path.join(__dirname, '..', '..');
const hostileFixture = path.join(root, 'build', 'tests', 'hostile_owner_fixture');
const childFixture = path.join(__dirname, 'fixtures', 'x_client_child.js');
const displayHold = path.join(__dirname, 'fixtures', 'x_display_hold.py');
const pastebayPath = require.resolve('../../lib/pastebay.js');

function missing(what, present) {
  if (present) return false;
  if (process.env.CI === 'true') return false; // the test itself fails, saying why
  return `needs ${what}, which this machine lacks`;
}
const hostileSkip = session.skip || missing('build/tests/hostile_owner_fixture (built with the native tests)', fs.existsSync(hostileFixture));
const xvfbSkip = process.platform !== 'linux'
  ? 'X is Linux only'
  : missing('Xvfb', fs.existsSync('/usr/bin/Xvfb')) || missing('python3', fs.existsSync(PYTHON));

let pastebay;
test.before(() => {
  if (!hostileSkip) pastebay = require(pastebayPath);
});

// Starts the hostile owner with `args` and waits until it owns the clipboard.
async function hostileOwner(t, args) {
  assert.ok(fs.existsSync(hostileFixture), `${hostileFixture} is built with the native tests`);
  const owner = spawn(hostileFixture, args, { env: programEnvironment(), stdio: ['ignore', 'pipe', 'inherit'] });
  t.after(() => owner.kill('SIGKILL'));
  await settleWithin(new Promise((resolve) => {
    owner.stdout.on('data', (chunk) => String(chunk).includes('ready') && resolve());
  }), { timeoutMs: 60000, what: 'the hostile owner', child: owner });
  return owner;
}

// Runs `call` and returns its result with the milliseconds it took.
function timed(call) {
  const started = process.hrtime.bigint();
  const value = call();
  return { value, ms: Number(process.hrtime.bigint() - started) / 1e6 };
}

test('a hostile clipboard owner', { skip: hostileSkip }, async (t) => {
  await t.test('a list of 100,000 targets: the first 4096 entries are looked at, in their order, in time', async (t) => {
    await hostileOwner(t, ['targets', '100000']);
    const { value: formats, ms } = timed(() => pastebay.formats());
    // The list's first entry is TARGETS itself, not a format.
    assert.equal(formats.length, 4095);
    assert.equal(formats[0], 'hostile/0');
    assert.equal(formats[4094], 'hostile/4094');
    assert.ok(ms < 10000, `formats() took ${ms} ms`);
    assert.equal(pastebay.read('hostile/7').toString(), 'x');
  });

  await t.test('data of the wrong kind is not available, as a refusal is', async (t) => {
    await hostileOwner(t, ['wrong']);
    assert.deepEqual(pastebay.formats(), ['wrong/integer16', 'wrong/integer8', 'wrong/atom32', 'wrong/string32', 'right/text']);
    const cases = [
      { format: 'wrong/integer16', expected: '', why: 'INTEGER in 16-bit units' },
      { format: 'wrong/integer8', expected: '', why: 'INTEGER, even in bytes' },
      { format: 'wrong/atom32', expected: '', why: 'atoms' },
      { format: 'wrong/string32', expected: '', why: 'text in 32-bit units' },
      { format: 'right/text', expected: 'fine', why: 'bytes of the format asked for' },
    ];
    for (const { format, expected, why } of cases) {
      assert.equal(pastebay.read(format).toString(), expected, `${format}: ${why}`);
    }
  });

  await t.test('an INCR transfer that never sends a chunk gives an empty read within the time-out', async (t) => {
    await hostileOwner(t, ['incr-stall']);
    const { value, ms } = timed(() => pastebay.read('incr/format'));
    assert.deepEqual(value, Buffer.alloc(0));
    assert.ok(ms < 10000, `the stalled read took ${ms} ms`);
  });

  await t.test('a size hint of 1 GiB reserves nothing like it; the bytes sent are read', async (t) => {
    await hostileOwner(t, ['incr-hint']);
    const peak = () => Number(/VmPeak:\s+(\d+)/.exec(fs.readFileSync('/proc/self/status', 'utf8'))[1]) * 1024;
    const before = peak();
    assert.equal(pastebay.read('incr/format').toString(), 'small');
    const grown = peak() - before;
    assert.ok(grown < 256 * 1024 * 1024, `the read's address space grew by ${grown} bytes`);
  });
});

// The lines `child` prints: `printed(line, what)` settles once it has
// printed `line`, and fails the test if it ends first.
function printedLines(child) {
  const seen = new Set();
  const waiting = [];
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    seen.add(line);
    for (const waiter of waiting.filter((each) => each.line === line)) waiter.resolve();
  });
  return (line, what) => settleWithin(
    seen.has(line) ? Promise.resolve() : new Promise((resolve) => waiting.push({ line, resolve })),
    { what, child },
  );
}

// A private X server of its own on a display of its own; `start` (again)
// on the same display. While the server is down its number stays taken
// (x_display_hold.py): a session starting meanwhile would otherwise take the
// lowest free number, this one, and the restart would fail.
class PrivateX {
  constructor() {
    this.display = null;
    this.process = null;
    this.hold = null;
  }

  async start() {
    await this.release();
    const args = this.display === null ? [] : [`:${this.display}`];
    const server = spawn('Xvfb', [...args, '-nolisten', 'tcp', '-displayfd', '3', '-screen', '0', '640x480x24'], {
      env: programEnvironment(),
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    let text = '';
    await settleWithin(new Promise((resolve) => {
      server.stdio[3].on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) resolve();
      });
    }), { timeoutMs: 30000, what: 'Xvfb', child: server });
    this.display = Number(text.trim());
    this.process = server;
  }

  // Kills the server, keeping its number taken until the next start.
  async stop() {
    if (!this.running()) return;
    const hold = spawn(PYTHON, [displayHold, String(this.display)], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.hold = hold;
    const printed = printedLines(hold);
    await printed('waiting', 'the display hold to start');
    await this.end();
    await printed('held', `the display hold to take :${this.display}`);
  }

  // Kills the server and lets its number go.
  async close() {
    await this.end();
    await this.release();
  }

  running() {
    const server = this.process;
    return server !== null && server.exitCode === null && server.signalCode === null;
  }

  async end() {
    const server = this.process;
    const running = this.running();
    this.process = null;
    if (!running) return;
    const exited = new Promise((resolve) => server.once('exit', resolve));
    server.kill('SIGCONT');
    server.kill('SIGKILL');
    await settleWithin(exited, { what: 'Xvfb to end' });
  }

  async release() {
    const hold = this.hold;
    this.hold = null;
    if (hold === null || hold.exitCode !== null || hold.signalCode !== null) return;
    const exited = new Promise((resolve) => hold.once('exit', resolve));
    hold.stdin.end();
    await settleWithin(exited, { what: 'the display hold to end' });
  }
}

// A node process using both modules on `display`, answering calls.
async function xClient(t, display) {
  const env = { ...process.env, DISPLAY: `:${display}` };
  const child = spawn(process.execPath, [childFixture, root], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  t.after(() => child.kill('SIGKILL'));
  const answers = [];
  const waiting = [];
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    if (line === 'ready') return waiting.shift()?.();
    answers.push(JSON.parse(line));
    waiting.shift()?.();
  });
  await settleWithin(new Promise((resolve) => waiting.push(resolve)), { what: 'the X client', child });
  return async (request) => {
    const answered = new Promise((resolve) => waiting.push(resolve));
    child.stdin.write(`${JSON.stringify(request)}\n`);
    await settleWithin(answered, { timeoutMs: 60000, what: `the answer to ${request.call}`, child });
    return answers.shift();
  };
}

const value = (answer) => {
  assert.equal(answer.error, undefined, answer.error);
  return answer.value;
};

test('Pastebay recovers from an X server that goes away, or was not there at first, once one runs', { skip: xvfbSkip }, async (t) => {
  assert.ok(fs.existsSync('/usr/bin/Xvfb'), 'needs Xvfb');
  const x = new PrivateX();
  await x.start();
  t.after(() => x.close());
  const call = await xClient(t, x.display);
  const failed = { error: 'no clipboard service this process can reach' };

  assert.equal(value(await call({ call: 'write', format: 'text/one', data: 'one' })), 1);
  assert.deepEqual(value(await call({ call: 'formats' })), ['text/one']);
  const counted = value(await call({ call: 'count' }));

  await x.stop();
  assert.equal((await call({ call: 'write', format: 'text/gone', data: 'gone' })).error, failed.error);
  assert.equal((await call({ call: 'formats' })).error, failed.error);
  assert.equal(value(await call({ call: 'count' })), counted, 'no server: the count stays');
  // Meanwhile a server choosing a free display passes this one by.
  const other = new PrivateX();
  t.after(() => other.close());
  await other.start();
  assert.notEqual(other.display, x.display, 'the stopped server\'s display stays taken');
  await other.close();

  await x.start();
  // The next calls connect to the new server: the write is taken, served
  // and counted, and the count never goes back.
  assert.equal(value(await call({ call: 'write', format: 'text/two', data: 'two' })), 1);
  assert.deepEqual(value(await call({ call: 'formats' })), ['text/two']);
  assert.equal(value(await call({ call: 'read', format: 'text/two' })), 'two');
  assert.ok(value(await call({ call: 'count' })) > counted, 'the new server\'s clipboard is a change');

  // A process that first used Pastebay while no server ran.
  await x.stop();
  const late = await xClient(t, x.display);
  assert.equal((await late({ call: 'write', format: 'text/late', data: 'late' })).error, failed.error);
  assert.equal(value(await late({ call: 'count' })), 0);
  await x.start();
  assert.equal(value(await late({ call: 'write', format: 'text/late', data: 'late' })), 1);
  assert.equal(value(await late({ call: 'read', format: 'text/late' })), 'late');
  assert.ok(value(await late({ call: 'count' })) > 0);
});

test('a stopped X server (accepting, answering nothing): every call answers within its bound', { skip: xvfbSkip }, async (t) => {
  assert.ok(fs.existsSync('/usr/bin/Xvfb'), 'needs Xvfb');
  const x = new PrivateX();
  await x.start();
  t.after(() => x.close());
  const call = await xClient(t, x.display);
  // Connections made while it answered, so both paths meet the stop: the
  // ones kept for later and new ones.
  assert.equal(value(await call({ call: 'write', format: 'text/kept', data: 'kept' })), 1);
  assert.equal(value(await call({ call: 'read', format: 'text/kept' })), 'kept');

  x.process.kill('SIGSTOP');
  // Each bound as documented (docs/linux.md), with room for a busy machine.
  const cases = [
    { request: { call: 'apps' }, expected: [], boundMs: 500 },
    // Without the X server, windows come from the accessibility bus alone (this process shows none).
    { request: { call: 'windows' }, expected: [], boundMs: 1500 },
    { request: { call: 'formats' }, expected: [], boundMs: 2000 },
    { request: { call: 'read', format: 'text/kept' }, expected: '', boundMs: 2000 },
    { request: { call: 'formats' }, expected: [], boundMs: 2000 },
    { request: { call: 'count' }, boundMs: 3000 },
    { request: { call: 'write', format: 'text/new', data: 'new' }, error: 'The pasteboard did not take the contents', boundMs: 3000 },
    { request: { call: 'apps' }, expected: [], boundMs: 500 },
  ];
  for (const { request, expected, error, boundMs } of cases) {
    const answer = await call(request);
    if (error !== undefined) assert.equal(answer.error, error, request.call);
    else if (expected !== undefined) assert.deepEqual(value(answer), expected, request.call);
    else assert.equal(Number.isInteger(value(answer)), true, request.call);
    assert.ok(answer.ms < boundMs + 2000, `${request.call} took ${answer.ms} ms (bound ${boundMs} ms)`);
  }

  // Going on once the server does.
  x.process.kill('SIGCONT');
  await waitFor(async () => (await call({ call: 'write', format: 'text/after', data: 'after' })).value === 1, {
    timeoutMs: 30000,
    what: 'a write once the server answers again',
  });
  assert.equal(value(await call({ call: 'read', format: 'text/after' })), 'after');
});
