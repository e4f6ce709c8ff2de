'use strict';
// npm start: the demo runs by itself to its end, narrating the meeting, and exits 0.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawn } = require('node:child_process');

test('the demo tells the meeting from start to end and exits 0', async () => {
  const demo = path.join(__dirname, '..', '..', 'examples', 'demo.js');
  const child = spawn(process.execPath, [demo], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (chunk) => {
    stdout += chunk;
  });
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const timer = setTimeout(() => child.kill('SIGKILL'), 60000);
  const status = await new Promise((resolve) => child.on('close', resolve));
  clearTimeout(timer);
  assert.equal(status, 0, stderr);
  assert.equal(stderr, '');
  // The story in its order: each expected line after the one before it.
  const story = [
    /Running applications: com\.example\.confero \(4242\), com\.example\.wavebrowser \(3131\), com\.example\.inkpad \(5150\)/,
    /\[stream\] {3}no audio activity/,
    /\[detector\] not in a meeting: no audio activity/,
    /Wavebrowser starts playing music\./,
    /\[stream\] {3}com\.example\.wavebrowser \(3131\) uses the speakers$/,
    /\[detector\] not in a meeting: only audio output/,
    /Confero joins the call/,
    /\[stream\] {3}com\.example\.wavebrowser \(3131\) uses the speakers; com\.example\.confero \(4242\) uses the microphone and speakers$/,
    /\[detector\] not in a meeting: com\.example\.confero \(4242\) captures the microphone, but shows no meeting window/,
    /Confero opens its meeting window\./,
    /\[detector\] IN A MEETING: com\.example\.confero \(4242\) captures the microphone and shows "Meeting: Weekly sync"/,
    /The meeting ends/,
    /\[detector\] not in a meeting: only audio output/,
    /\[detector\] the meeting lasted \d+\.\d\d s/,
    /Wavebrowser pauses the music\./,
    /\[stream\] {3}no audio activity/,
    /Done: the detector ends with "not in a meeting"\./,
  ];
  const lines = stdout.split('\n');
  let at = 0;
  for (const expected of story) {
    const found = lines.findIndex((line, index) => index >= at && expected.test(line));
    assert.notEqual(found, -1, `${expected} after line ${at}:\n${stdout}`);
    at = found + 1;
  }
});
