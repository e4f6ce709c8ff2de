// How an ES module application imports the package: the default export is
// the module's exports object, and each of its properties has a named export.
// Compiled (never run) by test/js/types.test.js.
import presence, { snapshot, start, stop, getWindows, type ProcessAudioActivity } from 'quorvel-presence';
import pastebay, { write, read } from 'quorvel-presence/pastebay';
import macsim, { reset, addProcess } from 'quorvel-presence/macsim';
import { loadMachine, MachineDescriptionError } from 'quorvel-presence/machine';
import { duskgatePath } from 'quorvel-presence/duskgate';
import sharedStream, { subscribe, unsubscribe } from 'quorvel-presence/shared-stream';
import { MeetingDetector, decide, DEFAULT_CALL_APPS, type MeetingDecision, type MeetingSignal } from 'quorvel-presence/meeting-detector';

const list: ProcessAudioActivity[] = snapshot();
const same: typeof snapshot = presence.snapshot;
const started: boolean = start((activity) => void activity.length);
stop();
const windows = await getWindows([4242]);
if (windows !== null) for (const w of windows) void w.url?.length;

const written: number = write([{ format: 'public.utf8-plain-text', data: Buffer.from('hi') }]);
const bytes: Buffer = read('public.utf8-plain-text');
void pastebay.changeCounter();

reset();
const object: number = addProcess({ pid: 4242, input: true });
void macsim.liveObjectCount();

const machine = loadMachine({ processes: [{ pid: 1 }] });
machine.advanceTo(1500);
const now: number = machine.now;
const isBad = (e: unknown): boolean => e instanceof MachineDescriptionError;

const lockPath: string = duskgatePath();

const listener = (activity: ProcessAudioActivity[]) => void activity;
const subscribed: boolean = subscribe(listener);
const left: boolean = unsubscribe(listener);
void sharedStream.subscribe;

const detector = new MeetingDetector(presence, { pollIntervalMs: 500 });
detector.on('change', (decision: MeetingDecision) => void decision.inMeeting);
const decision: MeetingDecision = decide(list, windows);
const helperId: number | undefined = decide(list, windows, { owners: new Map([[7, { processId: 5, processName: 'app' }]]) }).helperProcessId;

const extended = new MeetingDetector(presence, {
  callApps: [...DEFAULT_CALL_APPS, { name: 'Ours', processNames: ['oursoftphone'], showsCall: (trees) => (trees[0] ? { window: trees[0], control: 'its list' } : null) }],
  meetingUrls: [/^https:\/\/talk\.example\//],
  treeIntervalMs: 1000,
});
const signal: MeetingSignal | undefined = decide(list, windows, { trees: new Map([[5, []]]) }).signal;

void [same, started, written, bytes, object, now, isBad, lockPath, subscribed, left, decision, helperId, extended, signal];
