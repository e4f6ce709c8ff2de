'use strict';
// macsim's headers are as strict as the SDK's: where the SDK has a typed enum
// an integer does not convert to it, so a call that fails to compile on a Mac
// fails here too. Each misuse is compiled (syntax only) against macsim's
// headers, beside the same call written correctly, which must compile.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { hasCommand, needs, toolEnv } = require('./helpers/missing_tool');

const root = path.join(__dirname, '..', '..');
const compiler = ['c++', 'g++', 'clang++'].find((name) => hasCommand(name)) ?? null;

// Compiles one snippet as a translation unit of the system's sources (the
// platform seam over macsim); returns the compiler's status and messages.
function compile(body) {
  const source = [
    '#include <platform/ApplicationServices.h>',
    '#include <platform/CoreFoundation.h>',
    '#include <platform/NSWorkspace.h>',
    `void Snippet(AXValueRef value, CFRunLoopMode mode, const NSRunningApplication* app) {`,
    '  (void)value; (void)mode; (void)app;',
    body,
    '}',
  ].join('\n');
  const args = ['-std=c++17', '-fsyntax-only', '-x', 'c++', '-I', path.join(root, 'platform', 'include'),
    '-I', path.join(root, 'macsim', 'include'), '-'];
  return spawnSync(compiler, args, { input: source, encoding: 'utf8', env: toolEnv() });
}

// [what, the misuse, the same written as the SDK wants it]
const misuses = [
  ['the older integer value-type name given to AXValueGetValue',
    'CGPoint p; AXValueGetValue(value, kAXValueCGPointType, &p);',
    'CGPoint p; AXValueGetValue(value, kAXValueTypeCGPoint, &p);'],
  ['an integer given to AXValueCreate as the value type',
    'CGSize s{}; CFRelease(AXValueCreate(2, &s));',
    'CGSize s{}; CFRelease(AXValueCreate(kAXValueTypeCGSize, &s));'],
  ['an integer kept as an AXError',
    'AXError error = -25204; (void)error;',
    'AXError error = kAXErrorCannotComplete; (void)error;'],
  ['an integer given to CFNumberCreate as the number type',
    'int n = 1; CFRelease(CFNumberCreate(kCFAllocatorDefault, 3, &n));',
    'int n = 1; CFRelease(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &n));'],
  ['an integer kept as a run-loop result',
    'CFRunLoopRunResult result = 4; (void)result;',
    'CFRunLoopRunResult result = CFRunLoopRunInMode(mode, 0, false); (void)result;'],
  ['an integer compared as an activation policy, then kept as one',
    'NSApplicationActivationPolicy policy = 0; (void)policy;',
    'NSApplicationActivationPolicy policy = NSRunningApplication_activationPolicy(app); (void)policy;'],
];

test('misuses of typed enums do not compile against macsim, and their correct forms do', async (t) => {
  if (!needs(t, compiler !== null, 'a C++ compiler (g++ or clang++)')) return;
  for (const [what, misuse, correct] of misuses) {
    await t.test(what, () => {
      const good = compile(correct);
      assert.equal(good.status, 0, `the correct form does not compile:\n${good.stderr}`);
      const bad = compile(misuse);
      assert.notEqual(bad.status, 0, `compiles, though the SDK refuses it: ${misuse}`);
      assert.match(bad.stderr, /error/);
    });
  }
});

test('the tree walk compiles against the strict headers', (t) => {
  // Its value reads once named the older integer constants: that compiled
  // here and failed on a Mac.
  if (!needs(t, compiler !== null, 'a C++ compiler (g++ or clang++)')) return;
  const result = spawnSync(compiler, ['-std=c++17', '-fsyntax-only',
    '-I', path.join(root, 'platform', 'include'), '-I', path.join(root, 'macsim', 'include'),
    '-I', path.join(root, 'src'), '-I', path.join(root, 'mac'),
    path.join(root, 'mac', 'accessibility_tree_mac.cc')], { encoding: 'utf8', env: toolEnv() });
  assert.equal(result.status, 0, result.stderr);
});
