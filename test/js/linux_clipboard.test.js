'use strict';
// Pastebay on the real X clipboard, in a private X server: xclip and a GTK
// application as the other applications, large data through INCR, the change
// counter, an owner that never answers, and failed writes.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');
const { spawn, spawnSync } = require('node:child_process');
const { Worker } = require('node:worker_threads');
const { useLinuxSession, programEnvironment } = require('./helpers/desktop_session');
const { missingProgramsReason, PYTHON } = require('./helpers/programs');
const { waitFor, settleWithin } = require('./helpers/wait_for');
const { xclipArgs, xclipCopy, xclipPaste, xclipPasted } = require('./helpers/xclip');

const session = useLinuxSession();
const skip = session.skip || missingProgramsReason(['xclip', 'python-gtk']);
const gtkFixture = path.join(__dirname, 'fixtures', 'gtk_copy.py');
const pastebayPath = require.resolve('../../lib/pastebay.js');

// Loaded once the session runs: the module's connections find its X server
// through DISPLAY.
let pastebay;
test.before(() => {
  if (!skip) pastebay = require(pastebayPath);
});

const sameList = (expected) => () => JSON.stringify(pastebay.formats()) === JSON.stringify(expected);

test('xclip reads every format we wrote, byte for byte; a repeated format ends with the last data', { skip }, () => {
  const binary = Buffer.from([0, 1, 2, 0xff, 0xfe, 0, 10, 13, 0x80]);
  const items = [
    { format: 'text/plain', data: Buffer.from('first') },
    { format: 'application/x-binary', data: binary },
    { format: 'UTF8_STRING', data: Buffer.from('grüße ✓') },
    { format: 'public.empty', data: Buffer.alloc(0) },
    { format: 'text/plain', data: Buffer.from('second') },
  ];
  assert.equal(pastebay.write(items), 5);
  // After the owner's targets, the Mac name that UTF8_STRING offers text under.
  assert.deepEqual(pastebay.formats(), ['text/plain', 'application/x-binary', 'UTF8_STRING', 'public.empty', 'public.utf8-plain-text']);
  const expected = {
    'text/plain': Buffer.from('second'),
    'application/x-binary': binary,
    UTF8_STRING: Buffer.from('grüße ✓'),
    'public.empty': Buffer.alloc(0),
  };
  for (const [format, bytes] of Object.entries(expected)) {
    assert.deepEqual(xclipPasted(format), bytes, `xclip's ${format}`);
    assert.deepEqual(pastebay.read(format), bytes, `our own ${format}`);
  }
  // The selection protocol's own targets are served, and not listed as formats.
  const targets = xclipPasted('TARGETS').toString().trim().split('\n');
  for (const target of ['TARGETS', 'TIMESTAMP', 'text/plain', 'application/x-binary']) {
    assert.ok(targets.includes(target), `${target} in ${targets}`);
  }
  assert.deepEqual(pastebay.read('not.there'), Buffer.alloc(0));
  assert.equal(xclipPaste('not.there'), null);

  // The longest name X carries is served; one byte more names no format.
  const longest = 'z'.repeat(65535);
  assert.equal(pastebay.write([{ format: longest, data: Buffer.from('long') }]), 1);
  assert.deepEqual(pastebay.formats(), [longest]);
  assert.equal(pastebay.read(longest).toString(), 'long');
  assert.deepEqual(pastebay.read(`${longest}z`), Buffer.alloc(0));
});

test('we read what xclip writes, and a GTK application copy', { skip }, async () => {
  await xclipCopy('text/html', '<b>from xclip</b>', { pastebay });
  await waitFor(sameList(['text/html', 'public.html']), { what: "xclip's copy" });
  assert.equal(pastebay.read('text/html').toString(), '<b>from xclip</b>');

  const gtk = spawn(PYTHON, [gtkFixture, 'from GTK ✓'], {
    env: programEnvironment(),
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  try {
    await settleWithin(new Promise((resolve) => {
      gtk.stdout.on('data', (chunk) => String(chunk).includes('copied') && resolve());
    }), { what: "the GTK fixture's copy", child: gtk });
    const formats = await waitFor(() => {
      const now = pastebay.formats();
      return now.includes('UTF8_STRING') ? now : null;
    }, { what: "GTK's formats" });
    for (const own of ['TARGETS', 'TIMESTAMP', 'MULTIPLE', 'SAVE_TARGETS']) assert.equal(formats.includes(own), false, own);
    assert.ok(formats.includes('text/plain;charset=utf-8'), String(formats));
    assert.equal(pastebay.read('UTF8_STRING').toString(), 'from GTK ✓');
    assert.equal(pastebay.read('text/plain;charset=utf-8').toString(), 'from GTK ✓');
  } finally {
    gtk.kill('SIGKILL');
  }
});

test('16 MiB goes through INCR both ways', { skip }, async () => {
  const payload = crypto.randomBytes(16 * 1024 * 1024);
  assert.equal(pastebay.write([{ format: 'application/x-large', data: payload }]), 1);
  assert.ok(xclipPasted('application/x-large').equals(payload), 'xclip read all 16 MiB as written');
  assert.ok(pastebay.read('application/x-large').equals(payload), 'we read our own 16 MiB');

  const theirs = crypto.randomBytes(16 * 1024 * 1024 + 3);
  await xclipCopy('application/x-theirs', theirs, { pastebay });
  assert.ok(pastebay.read('application/x-theirs').equals(theirs), "we read xclip's 16 MiB");
});

test('the change counter moves once per change of owner, other applications included, never with a read', { skip }, async () => {
  const start = pastebay.changeCounter();
  assert.equal(Number.isInteger(start), true);
  pastebay.write([{ format: 'count/one', data: Buffer.from('1') }]);
  assert.equal(pastebay.changeCounter(), start + 1, 'our write');
  pastebay.write([{ format: 'count/two', data: Buffer.from('2') }]);
  assert.equal(pastebay.changeCounter(), start + 2, 'our second write, while we already own it');
  pastebay.read('count/two');
  pastebay.formats();
  xclipPasted('count/two');
  assert.equal(pastebay.changeCounter(), start + 2, 'reads change nothing');

  await xclipCopy('count/xclip', 'x', { pastebay });
  await waitFor(() => pastebay.changeCounter() === start + 3, { what: "xclip's copy counted" });
  pastebay.clear();
  // xclip exits once it has lost the selection; that is no change of owner.
  await waitFor(sameList([]), { what: 'the cleared clipboard' });
  assert.equal(pastebay.changeCounter(), start + 4, 'the clear');
  pastebay.clear();
  assert.equal(pastebay.changeCounter(), start + 5, 'a clear of an empty clipboard is still one set of the owner');
});

test('clear leaves the clipboard without an owner', { skip }, () => {
  pastebay.write([{ format: 'to/clear', data: Buffer.from('gone') }]);
  assert.equal(xclipPasted('to/clear').toString(), 'gone');
  assert.equal(pastebay.clear(), null);
  assert.deepEqual(pastebay.formats(), []);
  assert.deepEqual(pastebay.read('to/clear'), Buffer.alloc(0));
  assert.equal(xclipPaste('to/clear'), null);
});

test('an owner that never answers gives an empty read and no formats, within the time-out', { skip }, async () => {
  // xclip in the foreground owns the clipboard, then is stopped: it holds the
  // selection and answers nothing.
  const silent = spawn('xclip', [...xclipArgs('silent/format'), '-i', '-quiet'], {
    env: programEnvironment(),
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  silent.stdin.end('never served');
  try {
    await waitFor(sameList(['silent/format']), { what: 'the silent owner' });
    process.kill(silent.pid, 'SIGSTOP');
    const started = Date.now();
    assert.deepEqual(pastebay.read('silent/format'), Buffer.alloc(0));
    assert.deepEqual(pastebay.formats(), []);
    const elapsed = Date.now() - started;
    assert.ok(elapsed < 15000, `two time-outs took ${elapsed} ms`);
    // We can still take the clipboard from it.
    assert.equal(pastebay.write([{ format: 'after/silent', data: Buffer.from('ok') }]), 1);
    assert.equal(pastebay.read('after/silent').toString(), 'ok');
  } finally {
    silent.kill('SIGKILL');
  }
});

test('signals that reach the process while a read waits for a slow owner do not cut the read short', { skip }, async () => {
  // Another program of the application's ending (SIGCHLD) is the usual one.
  // xclip is stopped, so each read waits; a helper sends the signals, then
  // lets xclip answer.
  const slow = spawn('xclip', [...xclipArgs('slow/format'), '-i', '-quiet'], {
    env: programEnvironment(),
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  slow.stdin.end('answered late');
  let signals = 0;
  const counted = () => { signals += 1; };
  process.on('SIGUSR2', counted);
  let sender = null;
  try {
    await waitFor(sameList(['slow/format']), { what: 'the slow owner' });
    const reads = [
      { name: 'read', read: () => pastebay.read('slow/format').toString(), expected: 'answered late' },
      { name: 'formats', read: () => pastebay.formats(), expected: ['slow/format'] },
    ];
    for (const { name, read, expected } of reads) {
      process.kill(slow.pid, 'SIGSTOP');
      signals = 0;
      sender = spawn(process.execPath, ['-e', `
        let left = 40;
        const timer = setInterval(() => {
          process.kill(${process.pid}, 'SIGUSR2');
          if (--left === 0) { clearInterval(timer); process.kill(${slow.pid}, 'SIGCONT'); }
        }, 5);`], { stdio: 'ignore' });
      const senderDone = new Promise((resolve) => sender.on('exit', resolve));
      // The read starts once the signals do, and the rest arrive while it waits.
      await waitFor(() => signals > 0, { what: 'the first signal' });
      assert.deepEqual(read(), expected, name);
      await settleWithin(senderDone, { what: 'the signal sender' });
      assert.ok(signals > 1, `${name}: only ${signals} signal(s) arrived`);
    }
  } finally {
    sender?.kill('SIGKILL');
    process.off('SIGUSR2', counted);
    slow.kill('SIGKILL');
  }
});

test('a failed write leaves the other application\'s contents in place', { skip }, async () => {
  const cases = [
    {
      name: 'data that is not a buffer, after a good item',
      items: [{ format: 'ours/a', data: Buffer.from('a') }, { format: 'ours/b', data: 'text' }],
      error: { name: 'TypeError', message: 'Invalid key: data is not a buffer' },
    },
    {
      name: 'an empty format',
      items: [{ format: 'ours/a', data: Buffer.from('a') }, { format: '', data: Buffer.from('b') }],
      error: { name: 'TypeError', message: 'Fromat is empty' },
    },
    {
      name: "a getter of the caller's that throws in the second pass",
      items: [
        { format: 'ours/a', data: Buffer.from('a') },
        {
          format: 'ours/b',
          get data() {
            throw new RangeError('from the getter');
          },
        },
      ],
      error: { name: 'RangeError', message: 'from the getter' },
    },
    {
      // X names a format in at most 65535 bytes: a shortened name would be
      // another format.
      name: 'a format name longer than the X protocol carries',
      items: [{ format: 'ours/a', data: Buffer.from('a') }, { format: 'y'.repeat(65536), data: Buffer.from('b') }],
      error: { name: 'Error', message: 'The pasteboard did not take the contents' },
    },
  ];
  await xclipCopy('theirs/keep', 'their contents', { pastebay });
  await waitFor(sameList(['theirs/keep']), { what: "xclip's copy" });
  const count = pastebay.changeCounter();
  for (const { name, items, error } of cases) {
    assert.throws(() => pastebay.write(items), error, name);
    assert.deepEqual(pastebay.formats(), ['theirs/keep'], name);
    assert.equal(xclipPasted('theirs/keep').toString(), 'their contents', name);
    assert.equal(pastebay.changeCounter(), count, name);
  }
});

test("a read's bytes are the caller's own, in this thread or a worker's that ends holding them", { skip }, async () => {
  const payload = crypto.randomBytes(300 * 1024);
  assert.equal(pastebay.write([{ format: 'own/bytes', data: payload }]), 1);
  const read = pastebay.read('own/bytes');
  assert.ok(read.equals(payload));
  read.fill(0);
  assert.ok(pastebay.read('own/bytes').equals(payload), 'a second read is untouched by a change to the first');
  assert.ok(xclipPasted('own/bytes').equals(payload), 'what the clipboard serves is untouched');

  // Reads left for the worker's end to free, some already collected.
  const source = `
    const { parentPort, workerData } = require('node:worker_threads');
    const pastebay = require(workerData);
    const kept = [];
    for (let i = 0; i < 4; ++i) kept.push(pastebay.read('own/bytes'));
    for (let i = 0; i < 4; ++i) pastebay.read('own/bytes');
    parentPort.postMessage(kept.map((bytes) => bytes.length));
  `;
  const worker = new Worker(source, { eval: true, workerData: pastebayPath });
  const [lengths, code] = await Promise.all([
    new Promise((resolve) => worker.once('message', resolve)),
    new Promise((resolve) => worker.once('exit', resolve)),
  ]);
  assert.deepEqual(lengths, [payload.length, payload.length, payload.length, payload.length]);
  assert.equal(code, 0);
  assert.ok(pastebay.read('own/bytes').equals(payload));
});

test('a worker thread writes through the same owner', { skip }, async () => {
  const source = `
    const { parentPort, workerData } = require('node:worker_threads');
    const pastebay = require(workerData);
    parentPort.postMessage(pastebay.write([{ format: 'from/worker', data: Buffer.from('hello') }]));
  `;
  const worker = new Worker(source, { eval: true, workerData: pastebayPath });
  const [written] = await Promise.all([
    new Promise((resolve) => worker.once('message', resolve)),
    new Promise((resolve) => worker.once('exit', resolve)),
  ]);
  assert.equal(written, 1);
  // The worker is gone; the process's owner still serves what it wrote.
  assert.deepEqual(pastebay.formats(), ['from/worker']);
  assert.equal(xclipPasted('from/worker').toString(), 'hello');
});

test('a process that wrote exits promptly, and with no clipboard manager its data goes with it', { skip }, () => {
  const script = `
    const pastebay = require(${JSON.stringify(pastebayPath)});
    pastebay.write([{ format: 'from/child', data: Buffer.from('bye') }]);
  `;
  const child = spawnSync(process.execPath, ['-e', script], {
    env: process.env,
    encoding: 'utf8',
    timeout: 20000,
  });
  assert.equal(child.status, 0, child.stderr);
  assert.deepEqual(pastebay.formats(), []);
});

// Without a clipboard service nothing may look like an empty clipboard:
// each operation throws, bad input is still a TypeError first, and the count
// stays where it was.
test('without an X server: every operation throws "no clipboard service", bad input is still a TypeError, the count stays 0', {
  skip: process.platform === 'linux' ? false : 'the X clipboard is Linux only',
}, () => {
  const script = `
    const pastebay = require(${JSON.stringify(pastebayPath)});
    const attempt = (call) => { try { return ['answered', call()]; } catch (e) { return [e.name, e.message]; } };
    console.log(JSON.stringify({
      formats: attempt(() => pastebay.formats()),
      read: attempt(() => pastebay.read('text/plain').length),
      clear: attempt(() => pastebay.clear()),
      write: attempt(() => pastebay.write([{ format: 'text/plain', data: Buffer.from('x') }])),
      badWrite: attempt(() => pastebay.write([{ format: 'text/plain' }])),
      badRead: attempt(() => pastebay.read('')),
      count: attempt(() => pastebay.changeCounter()),
    }));
  `;
  const unreachable = ['Error', 'no clipboard service this process can reach'];
  for (const display of [undefined, ':97']) {
    const env = { ...process.env };
    if (display === undefined) delete env.DISPLAY;
    else env.DISPLAY = display; // a display nobody serves
    delete env.QUORVEL_PLATFORM;
    const child = spawnSync(process.execPath, ['-e', script], { env, encoding: 'utf8', timeout: 20000 });
    assert.equal(child.status, 0, child.stderr);
    assert.deepEqual(JSON.parse(child.stdout), {
      formats: unreachable,
      read: unreachable,
      clear: unreachable,
      write: unreachable,
      badWrite: ['TypeError', 'Missing key: data'],
      badRead: ['TypeError', 'Expected non-empty format name'],
      count: ['answered', 0],
    }, `DISPLAY=${display}`);
  }
});

const managerFixture = path.join(__dirname, '..', '..', 'build', 'tests', 'clipboard_manager_fixture');
const managerSkip =
  skip ||
  (!fs.existsSync(managerFixture) && process.env.CI !== 'true'
    ? 'needs build/tests/clipboard_manager_fixture, built with the native tests'
    : false);

test('at exit the contents go to a clipboard manager where one runs', { skip: managerSkip }, async () => {
  const manager = spawn(managerFixture, [], { env: programEnvironment(), stdio: ['ignore', 'pipe', 'ignore'] });
  const lines = [];
  manager.stdout.on('data', (chunk) => lines.push(...String(chunk).split('\n').filter(Boolean)));
  try {
    await waitFor(() => lines.includes('ready'), { what: 'the clipboard manager' });
    const script = `
      const pastebay = require(${JSON.stringify(pastebayPath)});
      pastebay.write([
        { format: 'saved/text', data: Buffer.from('kept') },
        { format: 'saved/binary', data: Buffer.from([0, 255, 1]) },
      ]);
    `;
    const child = spawnSync(process.execPath, ['-e', script], { env: process.env, encoding: 'utf8', timeout: 20000 });
    assert.equal(child.status, 0, child.stderr);
    await waitFor(() => lines.includes('saved 2'), { what: 'the manager to save both formats' });
    // The writer is gone; the manager serves what it wrote.
    assert.deepEqual(pastebay.formats().sort(), ['saved/binary', 'saved/text']);
    assert.equal(pastebay.read('saved/text').toString(), 'kept');
    assert.deepEqual(pastebay.read('saved/binary'), Buffer.from([0, 255, 1]));
  } finally {
    manager.kill('SIGKILL');
  }
});
