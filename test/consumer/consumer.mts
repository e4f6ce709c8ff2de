// An application's TypeScript (ES module), compiled against the installed
// declarations.
import presence, { snapshot, getWindows, type ProcessAudioActivity } from 'quorvel-presence';
import { write, read } from 'quorvel-presence/pastebay';
import { reset } from 'quorvel-presence/macsim';
import { loadMachine } from 'quorvel-presence/machine';
import { duskgatePath } from 'quorvel-presence/duskgate';
import { subscribe, unsubscribe } from 'quorvel-presence/shared-stream';
import { MeetingDetector, type MeetingDecision } from 'quorvel-presence/meeting-detector';

reset();
loadMachine({ processes: [{ pid: 1, input: true }] }).advanceTo(0);
const list: ProcessAudioActivity[] = snapshot();
const windows = await getWindows(list.map((a) => a.processId));
const count: number = write([{ format: 'public.html', data: Buffer.from('<b>x</b>') }]);
const bytes: Buffer = read('public.html');
const lock: string = duskgatePath();
const listener = (activity: ProcessAudioActivity[]) => void activity;
const subscribed: boolean = subscribe(listener);
unsubscribe(listener);
const detector = new MeetingDetector(presence);
detector.on('change', (decision: MeetingDecision) => void decision.reason);
void [windows, count, bytes, lock, subscribed];
