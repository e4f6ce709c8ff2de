'use strict';
// The macOS workflow (.github/workflows/macos.yml) cannot run here: this
// checks that it is valid YAML of the expected shape, that its shell steps
// parse, and that it holds every step the Mac build needs. Its smoke script
// runs here against the simulated machine, so at least its logic is shown.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { needs, toolEnv } = require('./helpers/missing_tool');

const root = path.join(__dirname, '..', '..');
const workflowFile = path.join(root, '.github', 'workflows', 'macos.yml');

function hasPyYaml() {
  const result = spawnSync('python3', ['-c', 'import yaml'], { encoding: 'utf8', env: toolEnv() });
  return !result.error && result.status === 0;
}

// The workflow as data, parsed by PyYAML's safe loader.
function loadWorkflow() {
  const script = 'import json, sys, yaml; print(json.dumps(yaml.safe_load(open(sys.argv[1]))))';
  const result = spawnSync('python3', ['-c', script, workflowFile], { encoding: 'utf8', env: toolEnv() });
  assert.equal(result.status, 0, `not valid YAML:\n${result.stderr}`);
  return JSON.parse(result.stdout);
}

function workflowOrSkip(t) {
  if (process.platform === 'darwin') {
    t.skip('the workflow file is checked where it is written, off a Mac');
    return null;
  }
  if (!needs(t, hasPyYaml(), 'python3 with PyYAML (Debian package python3-yaml)')) return null;
  return loadWorkflow();
}

test('the macOS workflow is valid YAML for macOS 14 or later runners', (t) => {
  const workflow = workflowOrSkip(t);
  if (workflow === null) return;
  // YAML 1.1 reads the bare key "on" as true.
  const triggers = workflow.on ?? workflow.true;
  assert.ok(triggers && 'push' in triggers && 'pull_request' in triggers, 'runs on pushes and pull requests');
  const jobs = Object.values(workflow.jobs);
  assert.equal(jobs.length, 1);
  const [job] = jobs;
  const runners = job['runs-on'] === '${{ matrix.runner }}' ? job.strategy.matrix.runner : [job['runs-on']];
  assert.ok(runners.length > 0);
  for (const runner of runners) {
    const version = /^macos-(\d+)$/.exec(runner);
    assert.ok(version && Number(version[1]) >= 14, `${runner} is not macos-14 or later`);
  }
  for (const step of job.steps) {
    assert.equal(typeof step.name, 'string', 'every step is named');
    assert.ok(('uses' in step) !== ('run' in step), `${step.name}: either uses or run`);
    if (step.uses) assert.match(step.uses, /^actions\/[\w-]+@v\d+$/, `${step.name}: a pinned major version`);
  }
});

test('every shell step of the workflow parses', (t) => {
  const workflow = workflowOrSkip(t);
  if (workflow === null) return;
  for (const step of Object.values(workflow.jobs)[0].steps.filter((s) => s.run)) {
    const script = step.run.replace(/\$\{\{[^}]*\}\}/g, 'x');
    const result = spawnSync('bash', ['-n'], { input: script, encoding: 'utf8', env: toolEnv() });
    assert.equal(result.status, 0, `${step.name}:\n${result.stderr}`);
  }
});

test('the workflow builds, smoke-tests, checks the signature and runs both suites against macsim', (t) => {
  const workflow = workflowOrSkip(t);
  if (workflow === null) return;
  const steps = Object.values(workflow.jobs)[0].steps.filter((s) => s.run);
  const stepRunning = (pattern) => steps.find((step) => pattern.test(step.run));
  const expectations = [
    ['the real build', /^npm ci$/m],
    ['universal binaries', /lipo -archs/],
    ['deployment targets', /= 13\.0 \]/],
    ['duskgate linking login', /login\.framework/],
    ['the smoke run', /^node test\/mac\/smoke\.js$/m],
    ['duskgate signed', /codesign --verify --strict/],
    ['the hardened runtime and identifier', /Identifier=duskgate/],
    ['the entitlements read back', /codesign -d --entitlements - /],
    ['the SDK compile check', /^scripts\/check_mac_sdk\.sh "\$\(xcrun --sdk macosx --show-sdk-path\)"$/m],
    ['the simulated build with its native tests', /cmake-js compile --out build-macsim --CDQP_SIMULATED_MAC=ON --CDQP_BUILD_TESTS=ON/],
    ['the native suite against macsim, failing on no tests', /^ctest --test-dir build-macsim .*--no-tests=error/m],
    ['a system without process objects', /^node test\/mac\/without_process_objects\.js$/m],
    ['the JavaScript suite against macsim', /^node --test test\/js\/\*\.test\.js$/m],
  ];
  for (const [what, pattern] of expectations) assert.ok(stepRunning(pattern), `no step runs ${what}`);
  const jsSuite = stepRunning(/^node --test/m);
  assert.match(jsSuite.env.QUORVEL_NATIVE_DIR, /build-macsim\/Release$/, 'the JavaScript suite loads the macsim build');
  // The entitlements are compared with duskgate's own file, every key of it.
  assert.match(stepRunning(/codesign -d --entitlements/).run, /duskgate\/duskgate\.entitlements/);
});

test("the workflow's check of a system without process objects passes here", () => {
  const result = spawnSync(process.execPath, [path.join(root, 'test', 'mac', 'without_process_objects.js')], {
    cwd: root,
    encoding: 'utf8',
    env: { ...process.env, QUORVEL_PLATFORM: 'macsim' },
  });
  assert.equal(result.status, 0, result.stderr);
  assert.deepEqual(JSON.parse(result.stdout), { supported: false, snapshot: [], status: 'unknown', request: 'unknown' });
});

test("the workflow's smoke script passes here, against the simulated machine", () => {
  const result = spawnSync(process.execPath, [path.join(root, 'test', 'mac', 'smoke.js')], {
    cwd: root,
    encoding: 'utf8',
    env: { ...process.env, QUORVEL_PLATFORM: 'macsim' },
  });
  assert.equal(result.status, 0, result.stderr);
  const seen = JSON.parse(result.stdout);
  assert.deepEqual(Object.keys(seen.permissions), ['systemAudio', 'screenRecording', 'accessibility']);
  assert.equal(seen.pasteboard, 'round trip ok');
});

test("the workflow keeps the simulated Mac's binaries, every one of them, for the package", (t) => {
  const workflow = workflowOrSkip(t);
  if (workflow === null) return;
  const steps = Object.values(workflow.jobs)[0].steps;
  const build = steps.findIndex((step) => /--CDQP_SIMULATED_MAC=ON/.test(step.run ?? ''));
  const kept = steps.findIndex((step) => /^actions\/upload-artifact@/.test(step.uses ?? '') && step.with?.path === 'build-macsim/Release/macsim/');
  assert.ok(kept > build && build >= 0, 'an upload of build-macsim/Release/macsim/ after the simulated build');
  assert.equal(steps[kept].with['if-no-files-found'], 'error');
  assert.match(steps[kept].with.name, /^prebuilds-darwin-.*macsim/);
});
