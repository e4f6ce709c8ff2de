// Machine descriptions: the simulated machine described as JSON (see
// examples/machines/README.md). `require('quorvel-presence/machine')`.
/// <reference types="node" />
import type * as Macsim from './macsim';

export type ConsentAnswer = 'allowed' | 'denied' | 'not-determined';

export interface ProcessDescription {
  pid: number;
  bundleId?: string | null;
  input?: boolean;
  output?: boolean;
  /** The process that started it (1: launchd, the default). */
  parentPid?: number | null;
  /** The process the system holds responsible for it (absent: itself). */
  responsiblePid?: number | null;
}

/** An element of a window's accessibility tree, or the window itself. */
export interface ElementDescription {
  title?: string;
  role?: string;
  description?: string;
  identifier?: string;
  value?: string;
  /** The address of the element's document. */
  url?: string;
  position?: [number, number];
  size?: [number, number];
  /** Seconds each request to this element takes (0.25 s is the read's time-out). */
  latency?: number;
  children?: ElementDescription[];
}

export interface ApplicationDescription {
  pid: number;
  bundleId?: string | null;
  /** The localized name. */
  name?: string | null;
  activationPolicy?: 'regular' | 'accessory' | 'prohibited';
  /** Absent: the application has no accessibility elements at all. */
  windows?: ElementDescription[];
  /** Its windows have no content until a reader asks for it (getAccessibilityTree's enableWebContent), as Chromium and Electron applications. */
  treeOnRequest?: boolean;
}

export type PasteboardItemDescription =
  | { format: string }
  | { format: string; text: string }
  | { format: string; hex: string }
  | { format: string; base64: string };

export interface PasteboardDescription {
  items?: PasteboardItemDescription[];
  changeCount?: number;
  /** Formats the pasteboard declares but stores no data for, from then on. */
  refusedFormats?: string[];
}

/** A change: a timeline step without its delay and note. */
export interface ChangeDescription {
  /** Adds the process, or changes the given fields of the one with that pid. */
  process?: ProcessDescription;
  removeProcess?: number;
  /** Adds the application, replacing one with the same pid. */
  application?: ApplicationDescription;
  applicationWindows?: { pid: number; windows: ElementDescription[] };
  removeApplication?: number;
  pasteboard?: PasteboardDescription;
}

export interface TimelineStep extends ChangeDescription {
  /** Milliseconds after the previous step. */
  afterMs?: number;
  note?: string;
}

export interface MachineDescription {
  description?: string;
  processListSupported?: boolean;
  processes?: ProcessDescription[];
  devices?: Array<{ inputStreams?: number; runningSomewhere?: boolean }>;
  applications?: ApplicationDescription[];
  accessibility?: { trusted?: boolean; trustedOnPrompt?: boolean };
  screenCapture?: { allowed?: boolean; allowedOnRequest?: boolean };
  consent?: {
    framework?: Macsim.ConsentFramework;
    answers?: { systemAudio?: ConsentAnswer; screenRecording?: ConsentAnswer; accessibility?: ConsentAnswer };
    requests?: Macsim.ConsentRequestBehavior;
  };
  pasteboard?: PasteboardDescription;
  screenLock?: { status?: number };
  timeline?: TimelineStep[];
}

/** A checked description: every field present, defaults filled in. */
export interface NormalizedMachine {
  description: string | null;
  processListSupported: boolean;
  processes: Array<{
    pid: number;
    bundleId: string | null;
    input: boolean;
    output: boolean;
    parentPid: number | null;
    responsiblePid: number | null;
  }>;
  devices: Array<{ inputStreams: number; runningSomewhere: boolean }>;
  applications: Array<{
    pid: number;
    bundleId: string | null;
    name: string | null;
    activationPolicy: 'regular' | 'accessory' | 'prohibited';
    windows: Macsim.ElementDescription[] | null;
    treeOnRequest: boolean;
  }>;
  accessibility: { trusted: boolean; trustedOnPrompt: boolean };
  screenCapture: { allowed: boolean; allowedOnRequest: boolean };
  consent: {
    framework: Macsim.ConsentFramework | null;
    answers: { systemAudio: ConsentAnswer; screenRecording: ConsentAnswer; accessibility: ConsentAnswer };
    requests: { mode: Macsim.ConsentRequestBehavior['mode']; granted: boolean; delayMs: number };
  };
  pasteboard: {
    items: Array<{ format: string; data: Buffer | null }>;
    changeCount: number | null;
    refusedFormats: string[];
  };
  screenLock: { status: number | null };
  timeline: NormalizedStep[];
}

export interface NormalizedStep {
  afterMs: number;
  note: string | null;
  process?: { pid: number; bundleId?: string | null; input?: boolean; output?: boolean };
  removeProcess?: number;
  application?: NormalizedMachine['applications'][number];
  applicationWindows?: { pid: number; windows: Macsim.ElementDescription[] };
  removeApplication?: number;
  pasteboard?: NormalizedMachine['pasteboard'];
}

export interface PlayOptions {
  /** Awaited before each step's delay. */
  beforeStep?: (step: NormalizedStep, index: number) => void | Promise<void>;
  /** Called once each step has been applied. */
  onStep?: (step: NormalizedStep, index: number) => void;
  signal?: AbortSignal;
}

export interface Machine {
  readonly description: NormalizedMachine;
  /** The audio object id of a process, for the scripting API's finer calls; undefined when absent. */
  processObject(pid: number): number | undefined;
  /** Applies a change at once; throws MachineDescriptionError (path "change...") when it is not valid. */
  change(change: ChangeDescription): void;
  /** The moment of the timeline the machine shows, in ms from its start. */
  readonly now: number;
  /**
   * Applies at once every timeline step due by `ms` (each step comes its
   * afterMs after the one before); play() then goes on from that moment.
   * Throws a RangeError unless `ms` is a finite number >= 0.
   */
  advanceTo(ms: number): void;
  /**
   * Plays the rest of the timeline; rejects with the signal's reason when
   * aborted. Resolves once the last step is applied, before the activity
   * stream has delivered the list it causes: wait for that in the listener.
   */
  play(options?: PlayOptions): Promise<void>;
}

export class MachineDescriptionError extends Error {
  name: 'MachineDescriptionError';
  code: 'QUORVEL_BAD_MACHINE';
  /** Where in the description, e.g. "processes[2].pid"; null for the file as a whole. */
  path: string | null;
  problem: string;
  file?: string;
}

/** Resets the simulated machine and describes it from a JSON file or an object. */
/** The path of the example machine the package ships (examples/machines/meeting.json): a meeting 1.5 s in. */
export const EXAMPLE_MACHINE: string;

export function loadMachine(fileOrDescription: string | MachineDescription, options?: { macsim?: typeof Macsim }): Machine;
/** Reads and checks a description file without touching the machine. */
export function readMachineFile(file: string): NormalizedMachine;
/** Checks a description without touching the machine. */
export function validateMachine(description: unknown): NormalizedMachine;
