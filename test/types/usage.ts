// How a TypeScript application uses the modules; compiled (never run) by
// test/js/types.test.js. A line under @ts-expect-error must fail to compile,
// so these also pin down what the declarations refuse.
import presence = require('quorvel-presence');
import pastebay = require('quorvel-presence/pastebay');
import macsim = require('quorvel-presence/macsim');
import { loadMachine, validateMachine, MachineDescriptionError } from 'quorvel-presence/machine';
import type {
  AccessibilityTreeReport,
  AccessibilityWindow,
  AppWindow,
  PermissionKind,
  PermissionStatus,
  ProcessAudioActivity,
  RunningApp,
} from 'quorvel-presence';

type Equals<A, B> = (<T>() => T extends A ? 1 : 2) extends <T>() => T extends B ? 1 : 2 ? true : false;
function assertType<T extends true>(): T | void {}

// Activity
const supported: boolean = presence.isSupported();
const list: ProcessAudioActivity[] = presence.snapshot();
for (const { processId, processName, inputActive, outputActive } of list) {
  const id: number = processId;
  const name: string = processName;
  const flags: [boolean, boolean] = [inputActive, outputActive];
  void [id, name, flags];
}
const started: boolean = presence.start((activity) => {
  const first: ProcessAudioActivity | undefined = activity[0];
  void first;
});
const stopped: void = presence.stop();
void [supported, started, stopped];
// @ts-expect-error: the listener is required
presence.start();
// @ts-expect-error: the listener gets an array, not one activity
presence.start((activity: ProcessAudioActivity) => activity);

// Permissions
const kinds: PermissionKind[] = ['systemAudio', 'screenRecording', 'accessibility'];
assertType<Equals<PermissionStatus, 'granted' | 'denied' | 'not-determined' | 'not-required' | 'unknown'>>();
const status: PermissionStatus = presence.getPermissionStatus(kinds[0]!);
async function permissions(): Promise<void> {
  const answer: PermissionStatus = await presence.requestPermission('accessibility');
  if (answer === 'not-determined' || status === 'unknown') return;
}
void permissions;
// @ts-expect-error: kinds are case-sensitive
presence.getPermissionStatus('Accessibility');
// @ts-expect-error: a status is not a kind
presence.requestPermission('granted');

// Applications, windows, trees
const apps: RunningApp[] = presence.getRunningApps();
async function windows(): Promise<void> {
  const found = await presence.getWindows(apps.map((app) => app.processId));
  assertType<Equals<typeof found, AppWindow[] | null>>();
  if (found === null) return; // not trusted for accessibility
  for (const window of found) {
    const title: string = window.title;
    const url: string | undefined = window.url;
    void [title, url];
  }
  const trees = await presence.getAccessibilityTree(42, {
    maxDepth: 4,
    maxNodes: 200,
    includeValues: true,
    expandWindowTitlePrefixes: ['Meeting'],
  });
  assertType<Equals<typeof trees, AccessibilityWindow[] | null>>();
  const node = trees?.[0]?.nodes[0];
  if (node) {
    const depth: number = node.depth;
    const role: string = node.role;
    const frame: [number, number, number, number] | undefined = node.frame;
    // @ts-expect-error: a node's title may be absent
    const title: string = node.title;
    void [depth, role, frame, title];
  }
  await presence.getAccessibilityTree(42);
  await presence.getAccessibilityTree(42, { maxDepth: undefined });
  const report = await presence.getAccessibilityTree(42, { maxNodes: 10, reportCutShort: true });
  assertType<Equals<typeof report, AccessibilityTreeReport | null>>();
  const cut: ('maxNodes' | 'maxDepth' | 'unexpanded' | 'time' | 'unanswered')[] = report?.cutShort ?? [];
  const plain = await presence.getAccessibilityTree(42, { reportCutShort: false });
  assertType<Equals<typeof plain, AccessibilityWindow[] | null>>();
  void [cut, report?.windows[0]?.title];
  // Whether to report is known only at run time: either shape.
  const asked = process.argv.length > 2;
  const either = await presence.getAccessibilityTree(42, { reportCutShort: asked });
  assertType<Equals<typeof either, AccessibilityWindow[] | AccessibilityTreeReport | null>>();
  const options: { reportCutShort?: boolean } = {};
  const fromObject = await presence.getAccessibilityTree(42, options);
  assertType<Equals<typeof fromObject, AccessibilityWindow[] | AccessibilityTreeReport | null>>();
  // @ts-expect-error: reportCutShort is a boolean
  await presence.getAccessibilityTree(42, { reportCutShort: 'yes' });
  // @ts-expect-error: includeValues is a boolean
  await presence.getAccessibilityTree(42, { includeValues: 1 });
  await presence.getAccessibilityTree(42, { enableWebContent: true, enhancedUserInterface: true });
  // @ts-expect-error: enableWebContent is a boolean
  await presence.getAccessibilityTree(42, { enableWebContent: 'yes' });
  // @ts-expect-error: the window's url may be absent
  found[0]!.url.length;
}
void windows;
// @ts-expect-error: process ids are numbers
presence.getWindows(['42']);
const owners = presence.getOwningApps(apps.map((app) => app.processId));
assertType<Equals<typeof owners, (RunningApp | null)[]>>();
// @ts-expect-error: an entry may be null
owners[0].processName;
// @ts-expect-error: process ids are numbers
presence.getOwningApps(['42']);

// Pastebay
const written: number = pastebay.write([
  { format: 'public.utf8-plain-text', data: Buffer.from('hello') },
  { format: 'public.html', data: new Uint8Array([60, 98, 62]) },
  { format: 'com.example.view', data: new DataView(new ArrayBuffer(4)) },
]);
const types: string[] = pastebay.formats();
const bytes: Buffer = pastebay.read('public.html');
const cleared: null = pastebay.clear();
const changes: number = pastebay.changeCounter();
void [written, types, bytes, cleared, changes];
// @ts-expect-error: data must be bytes, not text
pastebay.write([{ format: 'public.utf8-plain-text', data: 'hello' }]);
// @ts-expect-error: read takes one format name
pastebay.read();

// The simulated machine
const machine = loadMachine({
  processes: [
    { pid: 4242, bundleId: 'com.example.confero', input: true },
    { pid: 4243, bundleId: 'com.example.confero.helper', parentPid: 4242, responsiblePid: 4242 },
  ],
  applications: [{ pid: 4242, name: 'Confero', windows: [{ title: 'Meeting', children: [{ role: 'AXButton' }] }] }],
  accessibility: { trusted: true },
  consent: { answers: { systemAudio: 'allowed' }, requests: { mode: 'held' } },
  pasteboard: { items: [{ format: 'public.utf8-plain-text', text: 'hi' }] },
  timeline: [{ afterMs: 100, note: 'hang up', process: { pid: 4242, input: false } }],
});
const object: number | undefined = machine.processObject(4242);
if (object !== undefined) macsim.injectFailure({ object, selector: 'ppid', operation: 'getData', status: '!obj' });
machine.change({ removeProcess: 4242 });
const played: Promise<void> = machine.play({ onStep: (step) => void step.note });
void played;
const checked = validateMachine(JSON.parse('{}'));
const trusted: boolean = checked.accessibility.trusted;
void trusted;
try {
  loadMachine('machine.json');
} catch (error) {
  if (error instanceof MachineDescriptionError) {
    const path: string | null = error.path;
    void path;
  }
}
macsim.reset();
macsim.setConsentRequestBehavior({ mode: 'held' });
const answered: number = macsim.answerHeldConsentRequests(true);
void answered;
// @ts-expect-error: consent answers are words, not codes
loadMachine({ consent: { answers: { systemAudio: 0 } } });
// @ts-expect-error: a process needs its pid
loadMachine({ processes: [{ input: true }] });
