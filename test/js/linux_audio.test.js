'use strict';
// Audio activity on Linux against a real audio server (the private desktop
// session's PulseAudio), with real processes under watch: parecord, paplay
// and a test client that corks and uncorks its streams on command.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { spawn, spawnSync } = require('node:child_process');
const { useLinuxSession, programEnvironment, script } = require('./helpers/desktop_session');
const { missingReason } = require('./helpers/missing_tool');
const { waitFor, settleWithin } = require('./helpers/wait_for');

const session = useLinuxSession();
const root = path.join(__dirname, '..', '..');
const testClient = path.join(root, 'build', 'tests', 'pulse_test_client');

const skip = session.skip ||
  missingReason('the audio test client is built', !fs.existsSync(testClient) && `the test client is not built (${testClient})`);

const presence = () => require('../../lib/index.js');
const LIMIT_MS = 20000;

// Every program started here is stopped at the end of its test. Programs
// get the environment without the sanitizer run's preloaded runtime; node
// children, which load the modules, get it all.
function startProgram(t, program, args, env = programEnvironment()) {
  const child = spawn(program, args, { env, stdio: ['pipe', 'pipe', 'ignore'] });
  t.after(() => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  });
  return child;
}

function exited(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => child.once('exit', resolve));
}

// The test client, with a function that sends a command and waits for its
// confirmation.
async function startTestClient(t, args) {
  const child = startProgram(t, testClient, args);
  const lines = readline.createInterface({ input: child.stdout });
  const waiting = [];
  lines.on('line', (line) => waiting.shift()?.(line));
  const next = () =>
    settleWithin(new Promise((resolve) => waiting.push(resolve)), { timeoutMs: LIMIT_MS, what: "the test client's reply", child });
  assert.equal(await next(), 'ready');
  const command = async (word) => {
    const reply = next();
    child.stdin.write(`${word}\n`);
    assert.equal(await reply, `${word}ed`);
  };
  return { child, command };
}

// A WAV file of silence long enough to outlast a test.
function silenceFile() {
  const seconds = 60;
  const rate = 8000;
  const data = rate * 2 * seconds;
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20); // PCM
  header.writeUInt16LE(1, 22); // mono
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data, 40);
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-audio-')), 'silence.wav');
  fs.writeFileSync(file, Buffer.concat([header, Buffer.alloc(data)]));
  return file;
}

// The stream's deliveries, for one test; stopped at its end.
function watch(t) {
  const lists = [];
  assert.equal(presence().start((list) => lists.push(list)), true);
  t.after(() => presence().stop());
  return lists;
}

const recordOf = (list, pid) => list.find((activity) => activity.processId === pid);
const last = (lists) => lists[lists.length - 1];

function isDeepEqual(a, b) {
  try {
    assert.deepEqual(a, b);
    return true;
  } catch {
    return false;
  }
}

// Waits until the newest delivered list and a snapshot both show `expected`
// for `pid` (undefined: no record).
async function expectBoth(lists, pid, expected, what) {
  const shows = (list) => list !== undefined && isDeepEqual(recordOf(list, pid), expected);
  await waitFor(() => shows(last(lists)), { timeoutMs: LIMIT_MS, what: `${what} in the stream` });
  await waitFor(() => shows(presence().snapshot()), { timeoutMs: LIMIT_MS, what: `${what} in a snapshot` });
}

test('the audio server is reachable: supported, with a first list at once', { skip }, async (t) => {
  assert.equal(presence().isSupported(), true);
  assert.deepEqual(presence().snapshot(), []);
  const lists = watch(t);
  await waitFor(() => lists.length === 1, { timeoutMs: LIMIT_MS, what: 'the first list' });
  assert.deepEqual(lists[0], []);
});

test('a recording process captures while it runs and is gone once it exits', { skip }, async (t) => {
  const lists = watch(t);
  const recorder = startProgram(t, 'parecord', ['--raw', '/dev/null']);
  await expectBoth(lists, recorder.pid,
    { processId: recorder.pid, processName: 'pacat', inputActive: true, outputActive: false }, 'parecord capturing');
  recorder.kill('SIGTERM');
  await exited(recorder);
  await expectBoth(lists, recorder.pid, undefined, 'parecord gone');
  // Every delivered list differs from the one before it.
  for (let i = 1; i < lists.length; i += 1) assert.notDeepEqual(lists[i], lists[i - 1]);
});

test('a playing process plays while it runs and is gone once it exits', { skip }, async (t) => {
  const lists = watch(t);
  const player = startProgram(t, 'paplay', [silenceFile()]);
  await expectBoth(lists, player.pid,
    { processId: player.pid, processName: 'pacat', inputActive: false, outputActive: true }, 'paplay playing');
  player.kill('SIGTERM');
  await exited(player);
  await expectBoth(lists, player.pid, undefined, 'paplay gone');
});

test('several streams of one process make one record; corking makes it inactive', { skip }, async (t) => {
  const lists = watch(t);
  const { child, command } = await startTestClient(t, ['--record', '2', '--play', '2', '--corked']);
  const pid = child.pid;
  const name = 'pulse_test_client';
  await expectBoth(lists, pid, undefined, 'corked streams inactive');

  const cases = [
    { word: 'uncork', expected: { processId: pid, processName: name, inputActive: true, outputActive: true } },
    { word: 'cork', expected: undefined },
    { word: 'uncork', expected: { processId: pid, processName: name, inputActive: true, outputActive: true } },
  ];
  for (const { word, expected } of cases) {
    await command(word);
    await expectBoth(lists, pid, expected, `after ${word}`);
    assert.equal(last(lists).filter((activity) => activity.processId === pid).length, expected ? 1 : 0);
  }
  child.stdin.end();
  await exited(child);
  await expectBoth(lists, pid, undefined, 'the client gone');
});

test('recording and playback of different processes, sorted by process id', { skip }, async (t) => {
  const lists = watch(t);
  const recording = await startTestClient(t, ['--record', '1', '--play', '0']);
  const playing = await startTestClient(t, ['--record', '0', '--play', '1']);
  const expected = [
    { processId: recording.child.pid, processName: 'pulse_test_client', inputActive: true, outputActive: false },
    { processId: playing.child.pid, processName: 'pulse_test_client', inputActive: false, outputActive: true },
  ].sort((a, b) => a.processId - b.processId);
  await waitFor(() => isDeepEqual(last(lists), expected), { timeoutMs: LIMIT_MS, what: 'both in the stream' });
  assert.deepEqual(presence().snapshot(), expected);
});

function audioServer(action) {
  const result = spawnSync('bash', [script, `audio-${action}`, session.env.QUORVEL_DESKTOP_SESSION], {
    encoding: 'utf8',
    env: programEnvironment(),
  });
  assert.equal(result.status, 0, result.stderr);
}

test('a stream outlives its audio server: an empty list while it is gone, the list again once it is back', { skip }, async (t) => {
  const lists = watch(t);
  // Once the server is gone no change event can take the recorder off the
  // list: only the stream's own rule for a lost server can.
  const before = startProgram(t, 'parecord', ['--raw', '/dev/null']);
  await waitFor(() => recordOf(last(lists) ?? [], before.pid), { timeoutMs: LIMIT_MS, what: 'parecord' });

  audioServer('stop');
  // Nothing captures through a server that is gone: the stream says so
  // without waiting for the server to come back.
  await waitFor(() => isDeepEqual(last(lists), []), { timeoutMs: LIMIT_MS, what: 'the empty list of the outage' });
  await exited(before); // it loses its server too
  assert.equal(presence().isSupported(), false);
  assert.deepEqual(presence().snapshot(), []);
  const deliveredWhileAway = lists.length;

  audioServer('start');
  // Back with no call of ours: the current list, the old recorder gone.
  const after = startProgram(t, 'parecord', ['--raw', '/dev/null']);
  await waitFor(() => recordOf(last(lists), after.pid)?.inputActive, { timeoutMs: LIMIT_MS, what: 'a new recorder' });
  assert.ok(lists.length > deliveredWhileAway);
  assert.equal(recordOf(last(lists), before.pid), undefined);
});

// Runs `code` in a node process of its own on this machine's platform,
// returning its result; the process must end by itself.
function nodeChild(code, env) {
  return spawnSync(process.execPath, ['-e', code], {
    encoding: 'utf8',
    env: { ...process.env, ...env },
    timeout: 60000,
    input: '',
  });
}

test('without an audio server: unsupported, no stream, and the process exits by itself', { skip }, () => {
  const result = nodeChild(`
    const presence = require(${JSON.stringify(path.join(root, 'lib', 'index.js'))});
    console.log(JSON.stringify({
      supported: presence.isSupported(),
      snapshot: presence.snapshot(),
      started: presence.start(() => console.log('delivered')),
    }));`, { PULSE_SERVER: `unix:${os.tmpdir()}/no-such-quorvel-server.sock` });
  assert.equal(result.signal, null, 'ended by itself');
  assert.equal(result.status, 0, result.stderr);
  assert.deepEqual(JSON.parse(result.stdout), { supported: false, snapshot: [], started: false });
});

test('a stream whose server never comes back delivers nothing more and ends cleanly', { skip }, async (t) => {
  const child = startProgram(t, process.execPath, ['-e', `
    const readline = require('node:readline');
    const presence = require(${JSON.stringify(path.join(root, 'lib', 'index.js'))});
    let deliveries = 0;
    console.log(JSON.stringify({ started: presence.start(() => { deliveries += 1; }) }));
    readline.createInterface({ input: process.stdin }).on('line', (line) => {
      if (line === 'count') console.log(JSON.stringify({ deliveries }));
      if (line === 'stop') { presence.stop(); process.stdin.destroy(); }
    });`], process.env);
  const lines = readline.createInterface({ input: child.stdout });
  const replies = [];
  lines.on('line', (line) => replies.push(JSON.parse(line)));
  await waitFor(() => replies.length === 1, { timeoutMs: LIMIT_MS, what: 'the child started' });
  assert.deepEqual(replies[0], { started: true });

  audioServer('stop');
  // Stands in for the server's socket: each reconnection attempt of the
  // stream is a connection here, closed at once.
  const socketPath = path.join(session.env.QUORVEL_DESKTOP_SESSION, 'pulse.sock');
  let attempts = 0;
  const listener = net.createServer((connection) => {
    attempts += 1;
    connection.destroy();
  });
  await new Promise((resolve, reject) => listener.once('error', reject).listen(socketPath, resolve));
  t.after(() => {
    listener.close();
    fs.rmSync(socketPath, { force: true });
    audioServer('start');
  });
  child.stdin.write('count\n');
  await waitFor(() => replies.length === 2, { timeoutMs: LIMIT_MS, what: 'a count' });
  const { deliveries } = replies[1];
  // A few reconnection attempts go by, none delivers.
  const attemptsBefore = attempts;
  await waitFor(() => attempts >= attemptsBefore + 3, { timeoutMs: LIMIT_MS, what: 'three reconnection attempts' });
  child.stdin.write('count\n');
  await waitFor(() => replies.length === 3, { timeoutMs: LIMIT_MS, what: 'a second count' });
  assert.equal(replies[2].deliveries, deliveries);

  child.stdin.write('stop\n');
  await waitFor(() => child.exitCode !== null || child.signalCode !== null, { timeoutMs: LIMIT_MS, what: 'the exit' });
  assert.equal(child.exitCode, 0);
});

test('a worker streams on its own and its exit ends its stream', { skip }, async (t) => {
  const { Worker } = require('node:worker_threads');
  const lists = watch(t);
  const worker = new Worker(`
    const { parentPort } = require('node:worker_threads');
    const presence = require(${JSON.stringify(path.join(root, 'lib', 'index.js'))});
    parentPort.postMessage({ started: presence.start((list) => parentPort.postMessage({ list })) });`, { eval: true });
  const messages = [];
  worker.on('message', (message) => messages.push(message));
  await waitFor(() => messages.some((message) => message.list), { timeoutMs: LIMIT_MS, what: "the worker's first list" });
  assert.deepEqual(messages[0], { started: true });

  const recorder = startProgram(t, 'parecord', ['--raw', '/dev/null']);
  const seen = (list) => recordOf(list ?? [], recorder.pid)?.inputActive;
  await waitFor(() => seen(last(lists)) && messages.some((message) => seen(message.list)), {
    timeoutMs: LIMIT_MS,
    what: 'the recorder in both streams',
  });
  // The worker ends with its stream running: teardown stops it, and this
  // thread's stream goes on.
  await worker.terminate();
  recorder.kill('SIGKILL');
  await waitFor(() => last(lists).every((activity) => activity.processId !== recorder.pid), {
    timeoutMs: LIMIT_MS,
    what: 'the recorder gone from this stream',
  });
});
