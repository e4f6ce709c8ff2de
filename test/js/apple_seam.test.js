'use strict';
// The platform seam is complete on the Apple side. The system's sources call
// some platform functions in a form only C++ has: one function per
// Objective-C message, overloads that take a C++ callable where the SDK takes
// a block, and the seam's own calls (platform/include). The SDK has none of
// these, so the Apple side (mac/apple/) must define each one. The list comes
// from the built deliverables: every C++ function they import from macsim,
// plus the seam calls the platform headers define for macsim.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { hasCommand, needs, toolEnv } = require('./helpers/missing_tool');

const root = path.join(__dirname, '..', '..');
const deliverables = ['quorvel-presence.node', 'Pastebay.node', 'duskgate'];

// C++ forms of macsim that the SDK itself answers, so the Apple side must
// not define them again. Each needs its reason.
const providedBySdk = {
  dispatch_release: "libdispatch's dispatch_release takes dispatch_object_t, which every dispatch type derives from in C++",
};

// The directory whose deliverables are linked against macsim.
function simulatedBuildDir() {
  const candidates = [
    process.env.QUORVEL_NATIVE_DIR,
    path.join(root, 'build', 'Release', 'macsim'),
    path.join(root, 'build', 'Release'),
  ].filter(Boolean);
  return candidates.find((dir) => fs.existsSync(path.join(dir, 'libmacsim.so')));
}

// The demangled C++ functions in a binary's dynamic symbol table.
function cppFunctions(file, which) {
  const result = spawnSync('nm', ['-D', '-C', which, file], { encoding: 'utf8', env: toolEnv() });
  assert.equal(result.status, 0, result.stderr);
  return result.stdout
    .split('\n')
    .map((line) => line.replace(/^\s*[0-9a-f]*\s+\w\s+/, '').trim())
    .filter((symbol) => /^[A-Za-z_]\w*\(.*\)$/.test(symbol));
}

function nameOf(signature) {
  return signature.slice(0, signature.indexOf('('));
}

// The parameters of "name(a, b<c, d>, e)" or of a definition's "(...)" text,
// split at top-level commas.
function parameters(list) {
  const text = list.trim();
  if (text === '' || text === 'void') return [];
  const parts = [];
  let depth = 0;
  let current = '';
  for (const c of text) {
    if ('<([{'.includes(c)) depth += 1;
    if ('>)]}'.includes(c)) depth -= 1;
    if (c === ',' && depth === 0) {
      parts.push(current.trim());
      current = '';
    } else {
      current += c;
    }
  }
  parts.push(current.trim());
  return parts;
}

function parametersOf(signature) {
  return parameters(signature.slice(signature.indexOf('(') + 1, signature.lastIndexOf(')')));
}

// Why a macsim function has no C form on the SDK side, or null when it has one.
function cppOnlyKind(signature, overloaded) {
  if (signature.includes('std::function')) return 'takes a C++ callable where the SDK takes a block';
  if (/^NS[A-Za-z]+_\w+$/.test(nameOf(signature))) return 'an Objective-C message as a C++ function';
  if (overloaded.has(nameOf(signature))) return 'a C++ overload';
  return null;
}

// The seam's own calls: functions a platform header defines for macsim.
function seamCalls() {
  const dir = path.join(root, 'platform', 'include', 'platform');
  const calls = [];
  for (const file of fs.readdirSync(dir)) {
    const text = fs.readFileSync(path.join(dir, file), 'utf8');
    for (const match of text.matchAll(/^inline\s+[\w:<>*&\s]+?\b([A-Za-z_]\w*)\s*\(([^;{]*?)\)\s*\{/gm)) {
      calls.push({ name: match[1], parameters: parameters(match[2]).length, kind: `the seam's own call (${file})` });
    }
  }
  return calls;
}

// Every function the platform-facing deliverables need from the Apple side.
function requiredOfAppleSide(buildDir) {
  const exported = cppFunctions(path.join(buildDir, 'libmacsim.so'), '--defined-only');
  const signaturesByName = new Map();
  for (const signature of exported) {
    const name = nameOf(signature);
    signaturesByName.set(name, (signaturesByName.get(name) ?? new Set()).add(signature));
  }
  const overloaded = new Set([...signaturesByName].filter(([, set]) => set.size > 1).map(([name]) => name));
  const exportedSet = new Set(exported);
  const called = new Set();
  for (const file of deliverables) {
    for (const signature of cppFunctions(path.join(buildDir, file), '--undefined-only')) {
      if (exportedSet.has(signature)) called.add(signature);
    }
  }
  const required = [];
  const cForms = [];
  for (const signature of [...called].sort()) {
    const kind = cppOnlyKind(signature, overloaded);
    if (kind === null) {
      cForms.push(signature);
    } else {
      required.push({ name: nameOf(signature), parameters: parametersOf(signature).length, kind, signature });
    }
  }
  return { required: [...required, ...seamCalls()], cForms };
}

// The functions the Apple sources define at file level: name and arity.
function appleDefinitions(sources) {
  const definitions = [];
  for (const [file, text] of Object.entries(sources)) {
    const pattern = /^(?![ \t#}])[\w:<>*&\s]+?\b([A-Za-z_]\w*)\s*\(([^;{]*?)\)\s*(?:->\s*[\w\s*&:<>]+)?\{/gm;
    for (const match of text.matchAll(pattern)) {
      if (['if', 'for', 'while', 'switch', 'return'].includes(match[1])) continue;
      definitions.push({ name: match[1], parameters: parameters(match[2]).length, file });
    }
  }
  return definitions;
}

function appleSources() {
  const dir = path.join(root, 'mac', 'apple');
  const sources = {};
  for (const file of fs.readdirSync(dir)) {
    if (/\.(cc|mm)$/.test(file)) sources[file] = fs.readFileSync(path.join(dir, file), 'utf8');
  }
  return sources;
}

// What the Apple side lacks: each required function with no definition of
// the same name and number of parameters, and not answered by the SDK.
function missingOnAppleSide(required, sources) {
  const defined = appleDefinitions(sources);
  return required
    .filter((need) => !(need.name in providedBySdk))
    .filter((need) => !defined.some((d) => d.name === need.name && d.parameters === need.parameters))
    .map((need) => need.name);
}

function setUp(t) {
  if (process.platform === 'darwin') {
    t.skip('on a Mac the Apple build itself shows what the Apple side lacks');
    return null;
  }
  if (!needs(t, hasCommand('nm', ['--version']), 'nm (Debian package binutils)')) return null;
  const buildDir = simulatedBuildDir();
  assert.ok(buildDir, 'no build linked against macsim: run "npm run build" first');
  return requiredOfAppleSide(buildDir);
}

test('the C++-only platform functions the sources call are each defined on the Apple side', (t) => {
  const found = setUp(t);
  if (found === null) return;
  const { required, cForms } = found;
  for (const need of required) t.diagnostic(`${need.signature ?? `${need.name} (${need.parameters} parameters)`}: ${need.kind}`);
  t.diagnostic(`C forms the SDK declares itself: ${cForms.map(nameOf).join(', ')}`);

  // The list holds every kind of C++-only form; an empty or partial list
  // would make this test pass for nothing.
  const names = required.map((need) => need.name);
  for (const anchor of [
    'dispatch_async', 'dispatch_sync', 'dispatch_source_set_event_handler',
    'AudioObjectAddPropertyListenerBlock', 'AudioObjectRemovePropertyListenerBlock',
    'NSPasteboard_setData_forType', 'NSWorkspace_runningApplications', 'NSString_UTF8String',
    'CallTCCAccessRequest', 'dispatch_release',
  ]) {
    assert.ok(names.includes(anchor), `${anchor} is missing from the list of C++-only forms`);
  }
  for (const name of Object.keys(providedBySdk)) {
    assert.ok(names.includes(name), `${name} is exempted as answered by the SDK but no source calls it`);
  }
  assert.deepEqual(missingOnAppleSide(required, appleSources()), []);

  // The sources see the Apple side through its headers: each form is declared there too.
  const headerDir = path.join(root, 'mac', 'apple', 'include', 'apple');
  const headers = fs.readdirSync(headerDir).map((file) => fs.readFileSync(path.join(headerDir, file), 'utf8')).join('\n');
  const undeclared = required
    .filter((need) => !(need.name in providedBySdk))
    .filter((need) => !new RegExp(`\\b${need.name}\\s*\\(`).test(headers))
    .map((need) => need.name);
  assert.deepEqual(undeclared, []);
});

test('removing any one Apple implementation is reported as missing', (t) => {
  const found = setUp(t);
  if (found === null) return;
  const sources = appleSources();
  const implemented = found.required.filter((need) => !(need.name in providedBySdk));
  assert.ok(implemented.length > 20);
  for (const need of implemented) {
    const withoutIt = {};
    let removed = false;
    for (const [file, text] of Object.entries(sources)) {
      const definition = new RegExp(`^(?![ \\t#}])([\\w:<>*&\\s]+?\\b)${need.name}(\\s*\\()`, 'm');
      removed ||= definition.test(text);
      withoutIt[file] = text.replace(new RegExp(definition.source, 'gm'), `$1${need.name}_removed$2`);
    }
    assert.ok(removed, `no definition of ${need.name} found to remove`);
    assert.deepEqual(missingOnAppleSide(found.required, withoutIt), [need.name]);
  }
});

test('a definition with the wrong number of parameters does not count', (t) => {
  const found = setUp(t);
  if (found === null) return;
  const sources = appleSources();
  const file = 'pasteboard_messages.mm';
  const changed = {
    ...sources,
    [file]: sources[file].replace(
      /^(signed char NSPasteboard_setData_forType\(struct __NSPasteboard\* pasteboard), const struct __CFData\* data,/m,
      '$1,',
    ),
  };
  assert.notEqual(changed[file], sources[file]);
  assert.deepEqual(missingOnAppleSide(found.required, changed), ['NSPasteboard_setData_forType']);
});
