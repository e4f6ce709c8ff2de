'use strict';
// The Mac's common names on the real X clipboard, in a private X server:
// what other applications (xclip, a GTK application) get from a write under
// a Mac name, and what a read of a Mac name finds of their copies.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { useLinuxSession, programEnvironment } = require('./helpers/desktop_session');
const { missingProgramsReason, PYTHON } = require('./helpers/programs');
const { waitFor, settleWithin } = require('./helpers/wait_for');
const { xclipArgs, xclipCopy, xclipPaste } = require('./helpers/xclip');

const session = useLinuxSession();
const skip = session.skip || missingProgramsReason(['xclip', 'python-gtk']);
const gtkFixture = path.join(__dirname, 'fixtures', 'gtk_copy.py');

let pastebay;
test.before(() => {
  if (!skip) pastebay = require('../../lib/pastebay.js');
});

const PNG = Buffer.concat([Buffer.from('89504e470d0a1a0a', 'hex'), Buffer.from('IHDR-and-the-rest')]);
const utf8 = (text) => Buffer.from(text, 'utf8');
const latin1 = (text) => Buffer.from(text, 'latin1');

test('a write under a Mac name is offered under the X targets its bytes fit, and only those', { skip }, () => {
  const cases = [
    {
      name: 'Latin-1 text: every text target, STRING and TEXT in Latin-1',
      items: [{ format: 'public.utf8-plain-text', data: utf8('grüße') }],
      formats: ['public.utf8-plain-text', 'UTF8_STRING', 'text/plain;charset=utf-8', 'STRING', 'TEXT'],
      served: {
        'public.utf8-plain-text': utf8('grüße'),
        UTF8_STRING: utf8('grüße'),
        'text/plain;charset=utf-8': utf8('grüße'),
        STRING: latin1('grüße'),
        TEXT: latin1('grüße'),
      },
    },
    {
      name: 'text beyond Latin-1: no STRING, no TEXT',
      items: [{ format: 'public.utf8-plain-text', data: utf8('✓ done') }],
      formats: ['public.utf8-plain-text', 'UTF8_STRING', 'text/plain;charset=utf-8'],
      served: { UTF8_STRING: utf8('✓ done'), STRING: null, TEXT: null },
    },
    {
      name: 'bytes that are not UTF-8: under the Mac name alone',
      items: [{ format: 'public.utf8-plain-text', data: Buffer.from([0xff, 0xfe, 0x41]) }],
      formats: ['public.utf8-plain-text'],
      served: { 'public.utf8-plain-text': Buffer.from([0xff, 0xfe, 0x41]), UTF8_STRING: null, STRING: null },
    },
    {
      name: "the caller's own X target stands beside the Mac name's",
      items: [
        { format: 'UTF8_STRING', data: utf8('mine') },
        { format: 'public.utf8-plain-text', data: utf8('text') },
      ],
      formats: ['UTF8_STRING', 'public.utf8-plain-text', 'text/plain;charset=utf-8', 'STRING', 'TEXT'],
      served: { UTF8_STRING: utf8('mine'), STRING: utf8('text'), 'public.utf8-plain-text': utf8('text') },
    },
    {
      name: 'HTML, PNG and a file URL, each as its X target has it',
      items: [
        { format: 'public.html', data: utf8('<b>bold</b>') },
        { format: 'public.png', data: PNG },
        { format: 'public.file-url', data: utf8('file:///tmp/report%201.pdf') },
      ],
      formats: ['public.html', 'public.png', 'public.file-url', 'text/html', 'image/png', 'text/uri-list'],
      served: {
        'text/html': utf8('<b>bold</b>'),
        'image/png': PNG,
        'text/uri-list': utf8('file:///tmp/report%201.pdf\r\n'),
      },
    },
    {
      name: 'bytes that are not what the target promises',
      items: [
        { format: 'public.png', data: utf8('GIF89a') },
        { format: 'public.rtf', data: utf8('plain') },
        { format: 'public.file-url', data: utf8('https://example.com/') },
      ],
      formats: ['public.png', 'public.rtf', 'public.file-url'],
      served: { 'image/png': null, 'text/rtf': null, 'text/uri-list': null, 'public.png': utf8('GIF89a') },
    },
  ];
  for (const { name, items, formats, served } of cases) {
    assert.equal(pastebay.write(items), items.length, name);
    assert.deepEqual(pastebay.formats(), formats, name);
    for (const [target, bytes] of Object.entries(served)) {
      assert.deepEqual(xclipPaste(target), bytes, `${name}: xclip's ${target}`);
    }
    // What the writer reads back under its own names is what it wrote.
    for (const { format, data } of items) {
      if (items.filter((item) => item.format === format).length === 1) assert.deepEqual(pastebay.read(format), data, name);
    }
  }
});

test("a read of a Mac name finds other applications' copies under their X targets", { skip }, async () => {
  const cases = [
    { name: 'xclip text', type: 'UTF8_STRING', data: utf8('from xclip ✓'), mac: 'public.utf8-plain-text', read: utf8('from xclip ✓') },
    { name: 'xclip HTML', type: 'text/html', data: utf8('<i>from xclip</i>'), mac: 'public.html', read: utf8('<i>from xclip</i>') },
    // Latin-1 on the wire, UTF-8 to the caller.
    { name: 'an old STRING copy', type: 'STRING', data: latin1('café'), mac: 'public.utf8-plain-text', read: utf8('café') },
    {
      name: 'a file manager copy',
      type: 'text/uri-list',
      data: utf8('# copied\r\nfile:///home/ana/a.txt\r\nfile:///home/ana/b.txt\r\n'),
      mac: 'public.file-url',
      read: utf8('file:///home/ana/a.txt'),
    },
    { name: 'xclip PNG', type: 'image/png', data: PNG, mac: 'public.png', read: PNG },
  ];
  for (const { name, type, data, mac, read } of cases) {
    await xclipCopy(type, data, { pastebay });
    // The Mac name is listed after the owner's own targets.
    const formats = pastebay.formats();
    assert.deepEqual(formats.slice(0, -1), [type], name);
    assert.equal(formats.at(-1), mac, name);
    assert.deepEqual(pastebay.read(mac), read, name);
    // Other Mac names find nothing.
    const other = mac === 'public.html' ? 'public.rtf' : 'public.html';
    assert.deepEqual(pastebay.read(other), Buffer.alloc(0), name);
  }
});

test("a GTK application's copy reads as public.utf8-plain-text", { skip }, async () => {
  const gtk = spawn(PYTHON, [gtkFixture, 'GTK’s text ✓'], { env: programEnvironment(), stdio: ['ignore', 'pipe', 'ignore'] });
  try {
    await settleWithin(
      new Promise((resolve) => gtk.stdout.on('data', (chunk) => String(chunk).includes('copied') && resolve())),
      { what: "the GTK fixture's copy", child: gtk },
    );
    await waitFor(() => pastebay.formats().includes('public.utf8-plain-text'), { what: 'the Mac text name listed' });
    assert.equal(pastebay.read('public.utf8-plain-text').toString(), 'GTK’s text ✓');
  } finally {
    gtk.kill('SIGKILL');
  }
});

test('without an owner a Mac name reads empty, and an owner that never answers costs one time-out', { skip }, async () => {
  pastebay.clear();
  assert.deepEqual(pastebay.read('public.utf8-plain-text'), Buffer.alloc(0));
  const silent = spawn('xclip', [...xclipArgs('UTF8_STRING'), '-i', '-quiet'], {
    env: programEnvironment(),
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  silent.stdin.end('never served');
  try {
    await waitFor(() => pastebay.formats().includes('UTF8_STRING'), { what: 'the silent owner' });
    process.kill(silent.pid, 'SIGSTOP');
    const started = Date.now();
    assert.deepEqual(pastebay.read('public.utf8-plain-text'), Buffer.alloc(0));
    // One 2 s answer time-out for the list, not one per text target; a
    // generous bound that one time-out per target (four) would still exceed.
    const elapsed = Date.now() - started;
    assert.ok(elapsed < 7500, `the read took ${elapsed} ms`);
  } finally {
    silent.kill('SIGKILL');
  }
});
